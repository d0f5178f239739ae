// kbtest: tells whether the keyboard is of the Enhanced (101/102-key) kind.
#include <cstdio>
#include <cstdlib>

#include "kbtest/report.h"
#include "platform/posix/keyboard_probe.h"

int main()
{
    // KBTEST_FLAGS stands in for the BIOS byte where the device query is wrong, and in tests.
    const auto override_byte = parse_status_override(std::getenv("KBTEST_FLAGS"));
    const uint8_t status = override_byte ? *override_byte : keyboard_status_byte();
    std::fputs(kbtest_report(status).c_str(), stdout);
    return 0;
}
