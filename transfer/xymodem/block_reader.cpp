// The block reader shared by the XMODEM and YMODEM receivers.
#include "transfer/xymodem/block_reader.h"

#include <span>
#include "transfer/xymodem/framing.h"

namespace xymodem {

BlockRead read_block(Session &s, uint8_t expected, bool repeat_allowed, bool crc_mode, uint8_t *data, int size,
                     long label)
{
    int number = s.get_byte(2);
    if (number < 0) {
        s.message("Timeout block %ld during blocknum", label);
        return BlockRead::bad;
    }
    const uint8_t previous = uint8_t(expected - 1);
    const bool repeat = repeat_allowed && number == previous;
    if (number != expected && !repeat) {
        s.message("Expected blocknum %lu, got %lu", expected, number);
        return BlockRead::bad;
    }
    int complement = s.get_byte(2);
    if (complement < 0) {
        s.message("Timeout block %ld during ~blocknum", label);
        return BlockRead::bad;
    }
    if (complement != uint8_t(~number)) {
        s.message("Expected ~blocknum %lu, got %lu", uint8_t(~number), complement);
        return BlockRead::bad;
    }
    int got = s.get_bytes(data, size, 2);
    if (got < size) {
        s.message("Timeout data recv, char #%ld", got);
        return BlockRead::bad;
    }
    BlockCheck check{crc_mode};
    check.feed(std::span<const uint8_t>(data, size));
    uint8_t received[2];
    if (crc_mode) {
        int hi = s.get_byte(2);
        if (hi < 0) {
            s.message("Timeout crc hibyte");
            return BlockRead::bad;
        }
        int lo = s.get_byte(2);
        if (lo < 0) {
            s.message("Timeout crc lobyte");
            return BlockRead::bad;
        }
        received[0] = uint8_t(hi);
        received[1] = uint8_t(lo);
        if (!check.matches(received)) {
            s.message("Expected crc %lu, got %lu", check.value, hi * 256 + lo);
            return BlockRead::bad;
        }
    } else {
        int sum = s.get_byte(2);
        if (sum < 0) {
            s.message("Timeout checksum");
            return BlockRead::bad;
        }
        received[0] = uint8_t(sum);
        if (!check.matches(received)) {
            s.message("Expected checksum %lu, got %lu", check.value, sum);
            return BlockRead::bad;
        }
    }
    return repeat ? BlockRead::repeat : BlockRead::good;
}

}  // namespace xymodem
