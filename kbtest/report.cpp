// The fixed text of kbtest and the parsing of its override byte.
#include "kbtest/report.h"

#include <charconv>
#include <cstring>

#include "platform/posix/keyboard_probe.h"

std::string kbtest_report(uint8_t keyboard_status)
{
    std::string out =
        "\n\nORX Keyboard Compatibility Test\n\n"
        "This program will indicate whether your keyboard and computer\n"
        "are compatible with the IBM Enhanced Keyboard.\n\n";
    out += (keyboard_status & enhanced_keyboard_flag) ? "You have an Enhanced Keyboard!\n\n"
                                                      : "You do NOT have an Enhanced Keyboard!\n\n";
    return out;
}

std::optional<uint8_t> parse_status_override(const char *text)
{
    if (!text)
        return std::nullopt;
    const char *first = text, *last = text + std::strlen(text);
    int base = 10;
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        first += 2;
        base = 16;
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(first, last, value, base);
    if (error != std::errc() || end != last || first == last || value > 0xFF)
        return std::nullopt;
    return uint8_t(value);
}
