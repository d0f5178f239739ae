// The in-memory line of tests.
#include "platform/comm.h"

#include <algorithm>

int LoopbackDevice::read(std::span<uint8_t> into)
{
    size_t n = std::min(into.size(), incoming.size());
    std::copy_n(incoming.begin(), n, into.begin());
    incoming.erase(0, n);
    return int(n);
}

int LoopbackDevice::write(std::span<const uint8_t> bytes)
{
    size_t n = bytes.size();
    if (accept_limit >= 0)
        n = std::min(n, size_t(accept_limit));
    sent.append(reinterpret_cast<const char *>(bytes.data()), n);
    return int(n);
}
