// The two packet checks of B-Plus: the rotating B checksum and CRC-16/CCITT-FALSE.
#pragma once

#include <cstdint>

// One byte into the B checksum: rotate left within 8 bits, add, fold the carry back in.
uint8_t bp_checksum_update(uint8_t sum, uint8_t byte);

// One byte into CRC-16/CCITT-FALSE (polynomial 0x1021, start 0xFFFF, not reflected).
uint16_t bp_crc_update(uint16_t crc, uint8_t byte);

constexpr uint16_t bp_crc_start = 0xFFFF;
