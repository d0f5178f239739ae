// The B checksum and a table-driven CRC-16/CCITT-FALSE.
#include "transfer/bplus/checks.h"

#include <array>

namespace {
constexpr std::array<uint16_t, 256> make_crc_table()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = uint16_t(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
        table[i] = crc;
    }
    return table;
}
constexpr auto crc_table = make_crc_table();
}  // namespace

uint8_t bp_checksum_update(uint8_t sum, uint8_t byte)
{
    unsigned rotated = ((sum << 1) | (sum >> 7)) & 0xFF;
    unsigned total = rotated + byte;
    if (total > 0xFF)
        total = total - 0x100 + 1;
    return uint8_t(total);
}

uint16_t bp_crc_update(uint16_t crc, uint8_t byte)
{
    return uint16_t((crc << 8) ^ crc_table[((crc >> 8) ^ byte) & 0xFF]);
}
