// A host's ZMODEM start recognised in the terminal's received bytes.
#include "transfer/zmodem/autostart.h"

#include <cstring>

#include "transfer/zmodem/crc.h"
#include "transfer/zmodem/frames.h"

namespace zmodem {

namespace {
int hex_value(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
}  // namespace

StartDetector::Start StartDetector::feed(uint8_t c)
{
    switch (state_) {
    case 1:
        if (c == ZDLE) {
            state_ = 2;
            return Start::none;
        }
        break;
    case 2:
        if (c == ZHEX) {
            state_ = 3;
            digits_ = 0;
            return Start::none;
        }
        break;
    case 3: {
        int v = hex_value(c);
        if (v < 0)
            break;
        uint8_t &byte = value_[digits_ / 2];
        byte = uint8_t(digits_ % 2 ? (byte << 4) | v : v);
        if (++digits_ < 14)
            return Start::none;
        state_ = 0;
        // Only a header with a good CRC counts, so text that merely looks like one never starts a transfer.
        if (crc16_of(value_, 7) != 0 || (value_[0] != ZRQINIT && value_[0] != ZRINIT))
            return Start::none;
        return value_[0] == ZRQINIT ? Start::download : Start::upload;
    }
    }
    state_ = c == ZPAD ? 1 : 0;
    return Start::none;
}

StartDetector::Start StartDetector::scan(const uint8_t *bytes, size_t n, size_t *end)
{
    for (size_t i = 0; i < n; ++i) {
        if (state_ == 0) {
            // While hunting, every byte but ZPAD leaves the state as it is: on to the next ZPAD.
            const void *pad = std::memchr(bytes + i, ZPAD, n - i);
            if (!pad)
                break;
            i = size_t(static_cast<const uint8_t *>(pad) - bytes);
        }
        Start s = feed(bytes[i]);
        if (s != Start::none) {
            if (end)
                *end = i + 1;
            return s;
        }
    }
    if (end)
        *end = n;
    return Start::none;
}

}  // namespace zmodem
