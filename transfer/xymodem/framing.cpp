// Block checks, block building and the YMODEM block 0 text.
#include "transfer/xymodem/framing.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "transfer/received_file.h"

namespace xymodem {

namespace {
constexpr std::array<uint16_t, 256> crc_table = [] {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = uint16_t(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
        t[i] = crc;
    }
    return t;
}();
}  // namespace

uint16_t crc16(std::span<const uint8_t> data, uint16_t crc)
{
    for (uint8_t b : data)
        crc = uint16_t((crc << 8) ^ crc_table[(crc >> 8) ^ b]);
    return crc;
}

uint8_t checksum(std::span<const uint8_t> data)
{
    unsigned sum = 0;
    for (uint8_t b : data)
        sum += b;
    return uint8_t(sum);
}

std::vector<uint8_t> build_block(uint8_t number, std::span<const uint8_t> data, int block_size, bool crc_mode)
{
    std::vector<uint8_t> block;
    block.reserve(3 + block_size + 2);
    block.push_back(block_size == large_block ? STX : SOH);
    block.push_back(number);
    block.push_back(uint8_t(~number));
    block.insert(block.end(), data.begin(), data.end());
    block.resize(3 + block_size, 0x00);
    BlockCheck check{crc_mode};
    check.feed(std::span(block).subspan(3));
    if (crc_mode) {
        block.push_back(uint8_t(check.value >> 8));
        block.push_back(uint8_t(check.value));
    } else {
        block.push_back(uint8_t(check.value));
    }
    return block;
}

std::vector<uint8_t> block0_data(const std::string &name, const FileHeader *status, int buffer_size)
{
    std::vector<uint8_t> text(name.begin(), name.end());
    text.push_back(0);
    if (status) {
        char info[48];
        int n = std::snprintf(info, sizeof info, "%ld %lo", status->length, static_cast<unsigned long>(status->mtime));
        text.insert(text.end(), info, info + n);
    }
    if (text.size() > size_t(buffer_size))
        text.resize(buffer_size);
    // The text must end within the block so that a receiver finds its terminating zero.
    text.resize(text.size() <= size_t(small_block) ? small_block : large_block, 0x00);
    return text;
}

FileHeader parse_block0(std::span<const uint8_t> data)
{
    FileHeader h;
    size_t i = 0;
    while (i < data.size() && data[i] != 0)
        h.name.push_back(char(data[i++]));
    size_t info_end = std::min(i + 1, data.size());
    while (info_end < data.size() && data[info_end] != 0)
        ++info_end;
    const size_t info_start = std::min(i + 1, data.size());
    std::string_view info(reinterpret_cast<const char *>(data.data()) + info_start, info_end - info_start);
    // Numbers from the far end: out-of-range ones are clamped, missing ones stay 0.
    h.length = long(std::max(0LL, announced_number(info, 10, longest_announced_file)));
    h.mtime = long(std::max(0LL, announced_number(info, 8, latest_file_time)));
    h.mode = unsigned(std::max(0LL, announced_number(info, 8, max_announced_mode)));
    return h;
}

}  // namespace xymodem
