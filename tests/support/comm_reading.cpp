// Bounded reads of a comm device for tests.
#include "tests/support/comm_reading.h"

#include "platform/clock.h"

std::string read_for(CommDevice &d, size_t want, int ms)
{
    std::string got;
    uint8_t buf[1024];
    for (uint32_t start = get_tick_count(); got.size() < want && get_tick_count() - start < uint32_t(ms);) {
        wait_comm_device(d.poll_fd(), true, false, 20);
        int n = d.read(buf);
        if (n < 0)
            break;
        got.append(reinterpret_cast<char *>(buf), size_t(n));
    }
    return got;
}
