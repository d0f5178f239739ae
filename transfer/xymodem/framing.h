// XMODEM/YMODEM blocks as bytes: control codes, block checks, block building and the YMODEM
// block 0 (file name, length, modification time). Pure functions, no I/O.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace xymodem {

constexpr uint8_t SOH = 0x01;   // header of a 128-byte block
constexpr uint8_t STX = 0x02;   // header of a 1024-byte block
constexpr uint8_t EOT = 0x04;   // end of file
constexpr uint8_t ACK = 0x06;   // block or EOT accepted
constexpr uint8_t NAK = 0x15;   // block rejected; checksum start-up request
constexpr uint8_t CAN = 0x18;   // cancel
constexpr uint8_t CRC_START = 'C';        // CRC start-up request
constexpr uint8_t STREAM_START = 'G';     // YMODEM-G start-up request

constexpr int small_block = 128;
constexpr int large_block = 1024;

// CRC-16/XMODEM: polynomial 0x1021, initial 0, most significant bit first.
uint16_t crc16(std::span<const uint8_t> data, uint16_t crc = 0);
// Arithmetic sum of the bytes modulo 256.
uint8_t checksum(std::span<const uint8_t> data);

// Running check of one block, fed as the bytes arrive.
struct BlockCheck {
    bool crc_mode;
    uint16_t value = 0;
    void feed(std::span<const uint8_t> data)
    {
        value = crc_mode ? crc16(data, value) : uint16_t((value + checksum(data)) & 0xFF);
    }
    int size() const { return crc_mode ? 2 : 1; }
    // The check as received: high byte first in CRC mode.
    bool matches(const uint8_t *check) const
    {
        return crc_mode ? (check[0] << 8 | check[1]) == value : check[0] == value;
    }
};

// A whole block on the line: header, number, complement, data padded with 0x00 to the block
// size, check. `data` holds at most `block_size` bytes.
std::vector<uint8_t> build_block(uint8_t number, std::span<const uint8_t> data, int block_size, bool crc_mode);

// What block 0 announces about a file.
struct FileHeader {
    std::string name;
    long length = 0;       // 0: not announced
    long mtime = 0;        // seconds since 1970; 0: not announced
    unsigned mode = 0;     // permission bits; 0: not announced
};

// Block 0's data: name, 0, "%ld %lo" when the status is known, zero padding. The size is 128
// when the text ends within 128 bytes, else 1024; the text is cut at `buffer_size`.
std::vector<uint8_t> block0_data(const std::string &name, const FileHeader *status, int buffer_size);
// Reads block 0's data; the name exactly as sent (empty: end of batch).
FileHeader parse_block0(std::span<const uint8_t> data);

}  // namespace xymodem
