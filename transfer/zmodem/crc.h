// The two frame checks of ZMODEM: CRC-16/XMODEM and the IEEE 802.3 CRC-32, table-driven.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zmodem {

constexpr std::array<uint16_t, 256> make_crc16_table()
{
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = i << 8;
        for (int b = 0; b < 8; ++b)
            r = (r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1;
        t[i] = uint16_t(r);
    }
    return t;
}

constexpr std::array<uint32_t, 256> make_crc32_table()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int b = 0; b < 8; ++b)
            r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        t[i] = r;
    }
    return t;
}

inline constexpr auto crc16_table = make_crc16_table();
inline constexpr auto crc32_table = make_crc32_table();

// Eight tables for eight bytes a step: entry k of table j is the register after byte k and j
// zero bytes, so one step is eight look-ups instead of eight dependent ones.
constexpr std::array<std::array<uint32_t, 256>, 8> make_crc32_slices()
{
    std::array<std::array<uint32_t, 256>, 8> t{};
    t[0] = make_crc32_table();
    for (size_t j = 1; j < 8; ++j)
        for (size_t i = 0; i < 256; ++i)
            t[j][i] = (t[j - 1][i] >> 8) ^ t[0][t[j - 1][i] & 0xFF];
    return t;
}
inline constexpr auto crc32_slices = make_crc32_slices();

// Polynomial 0x1021, initial 0, not reflected. This form already includes the two zero bytes
// a sender appends, so a receiver that feeds the two received CRC bytes too must end at 0.
constexpr uint16_t crc16_update(uint16_t crc, uint8_t byte)
{
    return uint16_t((crc << 8) ^ crc16_table[((crc >> 8) ^ byte) & 0xFF]);
}

// Reflected 0xEDB88320; start at crc32_initial, send the complement least significant byte
// first; the register over data and the four sent bytes ends at crc32_residue.
constexpr uint32_t crc32_initial = 0xFFFFFFFFu;
constexpr uint32_t crc32_residue = 0xDEBB20E3u;

constexpr uint32_t crc32_update(uint32_t crc, uint8_t byte)
{
    return crc32_table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

constexpr uint16_t crc16_of(const uint8_t *p, size_t n, uint16_t crc = 0)
{
    for (size_t i = 0; i < n; ++i)
        crc = crc16_update(crc, p[i]);
    return crc;
}

// The same register as crc32_update byte by byte; the data of every subpacket goes through it.
constexpr uint32_t crc32_of(const uint8_t *p, size_t n, uint32_t crc = crc32_initial)
{
    const auto &t = crc32_slices;
    for (; n >= 8; n -= 8, p += 8) {
        const uint32_t lo = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24]
            ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (size_t i = 0; i < n; ++i)
        crc = crc32_update(crc, p[i]);
    return crc;
}

}  // namespace zmodem
