// Block checks, block layout and the YMODEM block 0, against known bytes.
#include "transfer/xymodem/framing.h"

#include <gtest/gtest.h>
#include <string_view>

#include "transfer/received_file.h"

using namespace xymodem;

namespace {

std::span<const uint8_t> bytes(std::string_view s) { return {reinterpret_cast<const uint8_t *>(s.data()), s.size()}; }

TEST(Checks, KnownValues)
{
    EXPECT_EQ(crc16(bytes("123456789")), 0x31C3);        // the CRC-16/XMODEM check value
    EXPECT_EQ(crc16(bytes("")), 0x0000);
    EXPECT_EQ(crc16(bytes("A")), 0x58E5);
    EXPECT_EQ(crc16(bytes("6789"), crc16(bytes("12345"))), 0x31C3);   // fed in pieces
    EXPECT_EQ(checksum(bytes("123456789")), uint8_t(0x1DD));
    EXPECT_EQ(checksum(bytes("\xff\xff")), 0xFE);
}

TEST(Blocks, LayoutPaddingAndChecks)
{
    const struct { const char *name; uint8_t number; std::string_view data; int size; bool crc; uint8_t header; } cases[] = {
        {"small, checksum, 2 bytes padded", 1, "AB", 128, false, SOH},
        {"small, CRC, full", 255, std::string_view("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
                                                   "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"),
         128, true, SOH},
        {"large, CRC, wrapped number", 0, "\x18\x1a\x0d\x00\xff", 1024, true, STX},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto block = build_block(c.number, bytes(c.data), c.size, c.crc);
        ASSERT_EQ(block.size(), size_t(3 + c.size + (c.crc ? 2 : 1)));
        EXPECT_EQ(block[0], c.header);
        EXPECT_EQ(block[1], c.number);
        EXPECT_EQ(block[2], uint8_t(~c.number));
        auto payload = std::span(block).subspan(3, c.size);
        EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), payload.begin()));
        for (size_t i = c.data.size(); i < payload.size(); ++i)
            ASSERT_EQ(payload[i], 0x00) << i;
        if (c.crc) {
            uint16_t crc = crc16(payload);
            EXPECT_EQ(block[3 + c.size], crc >> 8);
            EXPECT_EQ(block[4 + c.size], crc & 0xFF);
            // A receiver feeding data and check through the register ends at zero.
            EXPECT_EQ(crc16(std::span(block).subspan(3)), 0);
        } else {
            EXPECT_EQ(block[3 + c.size], checksum(payload));
        }
    }
}

TEST(Blocks, GoldenSmallChecksumBlock)
{
    auto block = build_block(1, bytes("AB"), 128, false);
    EXPECT_EQ(block[0], 0x01);
    EXPECT_EQ(block[1], 0x01);
    EXPECT_EQ(block[2], 0xFE);
    EXPECT_EQ(block[131], 0x83);     // 'A' + 'B'
}

TEST(Block0, TextLayout)
{
    FileHeader status{"", 300, 012345670};
    auto data = block0_data("REPORT.TXT", &status, 1024);
    ASSERT_EQ(data.size(), 128u);
    const std::string_view expected("REPORT.TXT\0" "300 12345670", 23);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char *>(data.data()), expected.size()), expected);
    for (size_t i = expected.size(); i < data.size(); ++i)
        ASSERT_EQ(data[i], 0) << i;

    FileHeader back = parse_block0(data);
    EXPECT_EQ(back.name, "REPORT.TXT");
    EXPECT_EQ(back.length, 300);
    EXPECT_EQ(back.mtime, 012345670);
}

TEST(Block0, SizesAndMissingFields)
{
    EXPECT_EQ(block0_data("x", nullptr, 1024).size(), 128u);
    EXPECT_EQ(block0_data(std::string(127, 'n'), nullptr, 1024).size(), 128u);   // its zero ends the block
    EXPECT_EQ(block0_data(std::string(128, 'n'), nullptr, 1024).size(), 1024u);
    EXPECT_EQ(block0_data(std::string(500, 'n'), nullptr, 128).size(), 128u);    // cut at the buffer

    const struct { std::string_view text; const char *name; long length, mtime; } cases[] = {
        {std::string_view("a.b\0", 4), "a.b", 0, 0},
        {std::string_view("a.b\0" "77", 6), "a.b", 77, 0},
        {std::string_view("a.b\0" "77 777 0 0", 14), "a.b", 77, 0777},   // lrzsz adds a mode and more
        {std::string_view("\0", 1), "", 0, 0},
        {"no terminating zero", "no terminating zero", 0, 0},
        {std::string_view("x\0" "99999999999999999999999", 25), "x", long(longest_announced_file), 0},   // clamped
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FileHeader h = parse_block0(bytes(c.text));
        EXPECT_EQ(h.name, c.name);
        EXPECT_EQ(h.length, c.length);
        EXPECT_EQ(h.mtime, c.mtime);
    }
}

}  // namespace
