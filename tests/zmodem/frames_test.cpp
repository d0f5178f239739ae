// Frame layer: check values, golden header and subpacket bytes, escaping, the header hunt
// and subpacket decoding with its failures.
#include <gtest/gtest.h>

#include <string>

#include "tests/zmodem/script_line.h"
#include "transfer/zmodem/crc.h"
#include "transfer/zmodem/frames.h"

using namespace zmodem;
using namespace std::string_literals;

namespace {

// The pointer borrows the string's own storage, so the string has to outlive the use of it.
const uint8_t *bytes(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

// The file header text lrzsz's sz sends for a three-byte file "zz.txt".
const std::string zfile_text = "zz.txt\0" "3 15312462506 100644 0 1 3\0"s;

}  // namespace

TEST(ZmodemCrc, CheckValuesAndResidues)
{
    const std::string check = "123456789";
    // The CRC-16 is compared as the function returns it, but the CRC-32 needs the ~: crc32_of
    // returns the register before the final inversion.
    EXPECT_EQ(crc16_of(bytes(check), check.size()), 0x31C3);
    EXPECT_EQ(~crc32_of(bytes(check), check.size()), 0xCBF43926u);

    // Feeding the transmitted check bytes too leaves 0 and the CRC-32 residue.
    std::string with16 = check + "\x31\xC3"s;
    EXPECT_EQ(crc16_of(bytes(with16), with16.size()), 0);
    // CRC-16 goes out high byte first (31 C3) but CRC-32 low byte first, so 0xCBF43926 is appended
    // as 26 39 F4 CB. Those bytes are the inverted register, which is why the result is a fixed
    // residue and not 0.
    std::string with32 = check + "\x26\x39\xF4\xCB"s;
    EXPECT_EQ(crc32_of(bytes(with32), with32.size()), crc32_residue);
}

// Whole blocks go through eight bytes a step; the register must be the one byte by byte gives,
// at every length and alignment.
TEST(ZmodemCrc, BlocksMatchByteByByte)
{
    // The buffer must hold the largest offset plus the largest length, 7 + 1031 = 1038 bytes. The
    // i / 7 term keeps the pattern from repeating each 256 bytes.
    std::string data;
    for (int i = 0; i < 1100; ++i)
        data += char((i * 131 + i / 7) & 0xFF);
    for (size_t offset = 0; offset < 8; ++offset) {
        // The lengths lie on and beside multiples of eight, so that the bytes left over after the
        // last whole step are covered too: 1031 is 128 steps and 7 bytes.
        for (size_t length : {0, 1, 7, 8, 9, 15, 16, 17, 31, 63, 64, 65, 1024, 1031}) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << ", length " << length);
            // A start value other than the usual one shows that crc32_of carries on from the
            // register it is given.
            uint32_t one_by_one = 0x12345678u;
            for (size_t i = 0; i < length; ++i)
                one_by_one = crc32_update(one_by_one, uint8_t(data[offset + i]));
            EXPECT_EQ(crc32_of(bytes(data) + offset, length, 0x12345678u), one_by_one);
        }
    }
}

// In the expected lines a hex header is the type, the four header bytes and the CRC, two digits
// each: 01 00000023 be50. The binary ones hold zero bytes and need the s suffix, without which the
// string would end at the first \0.
TEST(ZmodemFrames, GoldenHeaders)
{
    // Reference bytes as lrzsz's rz and sz put them on the line (they end hex headers with LF | 0x80).
    const struct { const char *name; bool hex; bool crc32; int type; Header hdr; std::string line; } cases[] = {
        {"rz's ZRINIT", true, false, ZRINIT, {0, 0, 0, 0x23}, "**\x18" "B0100000023be50\r\n\x11"},
        {"rz -e's ZRINIT", true, false, ZRINIT, {0, 0, 0, 0x63}, "**\x18" "B0100000063f694\r\n\x11"},
        {"sz's ZRQINIT", true, false, ZRQINIT, {0, 0, 0, 0}, "**\x18" "B00000000000000\r\n\x11"},
        {"ZNAK", true, false, ZNAK, {0, 0, 0, 0}, "**\x18" "B0600000000cd85\r\n\x11"},
        {"ZACK has no XON", true, false, ZACK, {0, 0, 0, 0}, "**\x18" "B0300000000eed2\r\n"},
        {"ZFIN has no XON", true, false, ZFIN, {0, 0, 0, 0}, "**\x18" "B0800000000022d\r\n"},
        {"ZFILE, CRC-16", false, false, ZFILE, {0, 0, 0, 0}, "*\x18" "A\x04\0\0\0\0\x89\x06"s},
        {"ZFILE, CRC-32", false, true, ZFILE, {0, 0, 0, 0}, "*\x18" "C\x04\0\0\0\0\xdd\x51\xa2\x33"s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptLine line;
        ZmodemLink link(line);
        link.crc32_wanted = c.crc32;
        if (c.hex)
            link.zshhdr(c.type, c.hdr);
        else
            link.zsbhdr(c.type, c.hdr);
        // The link ends its hex headers with a plain LF, so the expected text has \n and not \x8a;
        // the hunt below reads the other form.
        EXPECT_EQ(line.out, c.line);
        EXPECT_EQ(link.crc32_in_use, c.crc32);
    }
}

// The tail is ZDLE, the end letter k, the CRC over data and letter, and an XON after ZCRCW.
TEST(ZmodemFrames, GoldenSubpackets)
{
    const struct { const char *name; bool crc32; std::string tail; } cases[] = {
        {"CRC-16", false, "\x18k\x80\x14\x11"},
        {"CRC-32", true, "\x18k\x5a\xb1\xbf\x38\x11"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptLine line;
        ZmodemLink link(line);
        // No header goes out before this subpacket, so the flag that sending one would set is set
        // by hand; zsdata takes its CRC width from it.
        link.crc32_in_use = c.crc32;
        link.zsdata(bytes(zfile_text), int(zfile_text.size()), ZCRCW);
        EXPECT_EQ(line.out, zfile_text + c.tail);
    }
}

// An escaped byte goes out as ZDLE and the byte with bit 6 flipped: 0x11 becomes \x18 Q (0x51),
// and 0x8d becomes \x18 \xcd. Whether a CR is escaped depends on the byte before it, so the cases
// put the @ at different places in a run.
TEST(ZmodemFrames, Escaping)
{
    const struct { const char *name; bool escape_all; std::string data, sent; } cases[] = {
        {"ZDLE and flow control always", false, "\x18\x10\x11\x13\x90\x91\x93",
         "\x18X\x18P\x18Q\x18S\x18\xd0\x18\xd1\x18\xd3"},
        {"CR after @ is escaped", false, "@\r", "@\x18M"},
        {"CR with bit 7 after @ with bit 7", false, "\xc0\x8d", "\xc0\x18\xcd"},
        {"CR after another byte is plain", false, "a\r\x8d", "a\r\x8d"},
        {"CR after @ at the end of a run", false, "ab@\rc@", "ab@\x18Mc@"},
        {"CR after an escaped byte is plain", false, "\x10\r", "\x18P\r"},
        {"other controls plain", false, "\x01\x1b\x81\0"s, "\x01\x1b\x81\0"s},
        {"DEL and 0xFF are never escaped", true, "\x7f\xff", "\x7f\xff"},
        {"escape-all takes every control", true, "\x01\r\x81\0"s, "\x18\x41\x18M\x18\xc1\x18@"},
        {"printable bytes pass", true, "A z~\xa0", "A z~\xa0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptLine line;
        ZmodemLink link(line);
        link.escape_all = c.escape_all;
        link.zsdata(bytes(c.data), int(c.data.size()), ZCRCE);
        // The comparison stops after ZDLE h, the end mark of ZCRCE, because the CRC behind it is
        // not under test. For "@\r" that is five bytes: @, ZDLE, M, ZDLE, h.
        EXPECT_EQ(line.out.substr(0, c.sent.size() + 2), c.sent + "\x18h");
    }
}

// Whatever one link sends another reads back unchanged, in every header form and escape mode.
TEST(ZmodemFrames, RoundTrip)
{
    // As 7 is odd, 256 bytes in a row take each value once, so ZDLE, flow control and the other
    // controls all occur. The i / 256 term shifts each later block by one.
    std::string data;
    for (int i = 0; i < 1024; ++i)
        data += char((i * 7 + i / 256) & 0xFF);
    // The form is the letter that follows ZDLE in the header, except H, this test's own mark for a
    // hex header sent while CRC-32 is wanted.
    const struct { const char *name; int form; bool escape_all; } cases[] = {
        {"hex header, CRC-16 data", 'B', false}, {"binary CRC-16", 'A', false},
        {"binary CRC-32", 'C', false}, {"binary CRC-32, escape all", 'C', true},
        {"hex header after CRC-32 was wanted", 'H', true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptLine wire;
        ZmodemLink sender(wire);
        sender.escape_all = c.escape_all;
        sender.crc32_wanted = c.form == 'C' || c.form == 'H';
        if (c.form == 'B' || c.form == 'H')
            sender.zshhdr(ZDATA, position_header(0x12345678));
        else
            sender.zsbhdr(ZDATA, position_header(0x12345678));
        sender.zsdata(bytes(data), 1024, ZCRCG);
        // A subpacket without data is valid and still carries its end mark and CRC; the receiver
        // has to report it with a count of 0.
        sender.zsdata(bytes(data), 0, ZCRCW);

        ScriptLine line;
        line.add(wire.out);
        ZmodemLink receiver(line);
        // Both ends must agree on this: a receiver with escape_all drops bare controls, so data
        // sent without it would lose bytes such as 0x01.
        receiver.escape_all = c.escape_all;
        Header hdr{};
        ASSERT_EQ(receiver.zgethdr(hdr), ZDATA);
        EXPECT_EQ(receiver.rx_pos, 0x12345678u);
        // rx_kind holds the header's letter, so A and C compare directly, and H has to arrive as
        // an ordinary hex header.
        EXPECT_EQ(receiver.rx_kind, c.form == 'H' ? ZHEX : c.form);
        EXPECT_TRUE(receiver.peer_speaks_zmodem);
        uint8_t buf[1025];
        ASSERT_EQ(receiver.zrdata(buf, 1024), GOTCRCG);
        ASSERT_EQ(receiver.rx_count, 1024);
        // The length is given because the data holds zero bytes, at which a plain C string would
        // end.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 1024), data);
        EXPECT_EQ(receiver.zrdata(buf, 1024), GOTCRCW);
        EXPECT_EQ(receiver.rx_count, 0);
        EXPECT_TRUE(line.messages.empty());
    }
}

TEST(ZmodemFrames, HeaderHunt)
{
    const std::string zrinit = "**\x18" "B0100000023be50\r\x8a\x11";
    // Without the flow control bytes the digits are 01, 000 and 00023be50, the same fourteen as in
    // `zrinit`.
    const std::string with_flow = "**\x18" "B01\x11" "000\x13" "00023be50\r\x8a\x11";
    auto noise = [](size_t n) { return std::string(n, 'x'); };
    const struct { const char *name; std::string before; bool pauses; std::string header; int result;
                   std::vector<std::string> messages; } cases[] = {
        {"garbage and a prompt before the header", "rz\r\nwaiting ", false, zrinit, ZRINIT, {}},
        {"XON and XOFF inside a hex header are dropped", "", false, with_flow, ZRINIT, {}},
        {"five CANs", "\x18\x18\x18\x18\x18", false, zrinit, ZCAN, {"Got ZCAN"}},
        {"four CANs with pauses go back to hunting", "\x18\x18\x18\x18", true, zrinit, ZRINIT, {}},
        {"noise just below the garbage limit", noise(1400 + 9600 - 1), false, zrinit, ZRINIT, {}},
        {"noise at the garbage limit", noise(1400 + 9600), false, zrinit, ERROR, {"Garbage count exceeded"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptLine line;
        // Bytes are added singly so that a pause can follow each one. That is the only difference
        // from an unbroken run of CANs, and the pauses must keep the four from adding up to a
        // cancel.
        for (char ch : c.before) {
            line.add(std::string(1, ch));
            if (c.pauses)
                line.pause();
        }
        line.add(c.header);
        ZmodemLink link(line);
        // The garbage limit is 1400 plus the line speed, here 11000: after 10999 bytes of noise
        // the header is still found, while 11000 end the hunt with ERROR.
        link.line_speed = 9600;
        Header hdr{};
        EXPECT_EQ(link.zgethdr(hdr), c.result);
        EXPECT_EQ(line.messages, c.messages);
        // The flags are checked only where a header was read; after ZCAN or ERROR there is no
        // ZRINIT to look at.
        if (c.result == ZRINIT) {
            EXPECT_EQ(hdr[ZF0], 0x23);
        }
    }
}

// The messages tell at which point a header failed. Upper-case digits give no "Bad CRC", as they
// are refused before the CRC is compared. The \xaa is a * with bit 7 set, which brings the extra
// message about the path.
TEST(ZmodemFrames, BadHeaders)
{
    const struct { const char *name; std::string in; int result; std::vector<std::string> messages; } cases[] = {
        {"silence", "", TIMEOUT, {"Got TIMEOUT"}},
        {"upper-case hex digits", "**\x18" "B0100000023BE50\r\n", ERROR, {"Got ERROR"}},
        {"hex CRC wrong", "**\x18" "B0100000023be51\r\n", ERROR, {"Bad CRC", "Got ERROR"}},
        {"hex header cut short", "**\x18" "B01000", TIMEOUT, {"Got TIMEOUT"}},
        {"ZNAK is reported", "**\x18" "B0600000000cd85\r\n", ZNAK, {"Got ZNAK"}},
        {"binary CRC wrong", "*\x18" "A\x04\0\0\0\0\x89\x07"s, ERROR, {"Bad CRC", "Got ERROR"}},
        {"binary CRC wrong on a seven-bit path", "\xaa\x18" "A\x04\0\0\0\0\x89\x07"s, ERROR,
         {"8 bit transparent path required", "Bad CRC", "Got ERROR"}},
        {"cancel inside a binary header", "*\x18" "C\x04\x18\x18\x18\x18\x18"s, ZCAN, {"Got ZCAN"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptLine line;
        line.add(c.in);
        ZmodemLink link(line);
        Header hdr{};
        EXPECT_EQ(link.zgethdr(hdr), c.result);
        EXPECT_EQ(line.messages, c.messages);
        // Only the ZNAK case holds a whole header with a good CRC. A damaged or cancelled one must
        // not count as proof that the peer speaks ZMODEM.
        EXPECT_EQ(link.peer_speaks_zmodem, c.result == ZNAK);
    }
}

TEST(ZmodemFrames, PositionIsLeastSignificantFirst)
{
    ScriptLine wire;
    ZmodemLink sender(wire);
    sender.zshhdr(ZRPOS, position_header(0x01020304));
    // Four characters are skipped: two pads, ZDLE and B. Then come the type 09 and the position's
    // bytes 04 03 02 01.
    EXPECT_EQ(wire.out.substr(4, 10), "0904030201");
    ScriptLine line;
    line.add(wire.out);
    ZmodemLink receiver(line);
    Header hdr{};
    ASSERT_EQ(receiver.zgethdr(hdr), ZRPOS);
    EXPECT_EQ(receiver.rx_pos, 0x01020304u);
    // ZF0 names the last of the four header bytes, so flags count from the opposite end to
    // positions, and here it holds the position's highest byte.
    EXPECT_EQ(hdr[ZF0], 0x01);
}

TEST(ZmodemFrames, SubpacketDecoding)
{
    // The CRC covers the decoded data and the end letter, but not the ZDLE before the letter;
    // callers therefore pass \x7f\xff where the line carries ZDLE l ZDLE m. Its two bytes are
    // returned unescaped, so a case's data must not give a CRC that needs escaping.
    auto crc16_tail = [](const std::string &data, char end) {
        std::string all = data + end;
        uint16_t crc = crc16_of(bytes(all), all.size());
        // With braces the two chars are the string's contents; with parentheses the first would be
        // taken as a repeat count.
        return std::string{char(crc >> 8), char(crc & 0xFF)};
    };
    const std::string good = "ab" "\x18i" + crc16_tail("ab", 'i');
    const struct { const char *name; std::string in; int length; int result; std::string data; std::vector<std::string> messages; } cases[] = {
        {"good", good, 1024, GOTCRCG, "ab", {}},
        {"ZRUB0 and ZRUB1", "\x18l\x18m\x18k" + crc16_tail("\x7f\xff", 'k'), 1024, GOTCRCW, "\x7f\xff", {}},
        {"bytes past the limit", good, 1, ERROR, "", {"Data subpacket too long"}},
        {"CRC wrong", "ac\x18i" + crc16_tail("ab", 'i'), 1024, ERROR, "", {"Bad CRC"}},
        {"truncated", "ab\x18i", 1024, TIMEOUT, "", {"TIMEOUT"}},
        {"sender cancels", "ab\x18\x18\x18\x18\x18", 1024, ZCAN, "", {"Sender Canceled"}},
        {"bad escape", "a\x18\x01", 1024, ERROR, "", {"Bad escape sequence 1", "Bad data subpacket"}},
        {"flow control inside is dropped", "a\x11" "b\x93\x18i" + crc16_tail("ab", 'i'), 1024, GOTCRCG, "ab", {}},
        {"other bare controls are data", "a\x01\x90" "b\x18i" + crc16_tail("a\x01\x90" "b", 'i'), 1024, GOTCRCG,
         "a\x01\x90" "b", {}},
    };
    // Block and bytewise reading must agree on the result, the data and the messages, failures
    // included.
    for (bool in_blocks : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (in_blocks ? ", read in blocks" : ", read bytewise"));
            ScriptLine line;
            line.in_blocks = in_blocks;
            line.add(c.in);
            ZmodemLink link(line);
            // No header is read here, so the kind is set by hand: zrdata chooses the CRC by it,
            // and ZBIN means CRC-16, as crc16_tail makes.
            link.rx_kind = ZBIN;
            uint8_t buf[1025] = {};
            EXPECT_EQ(link.zrdata(buf, c.length), c.result);
            EXPECT_EQ(line.messages, c.messages);
            // The codes for a good subpacket start at GOTCRCE, above the frame types and errors,
            // so this leaves out the failed cases, whose buffer contents are not specified here.
            if (c.result >= GOTCRCE) {
                EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), size_t(link.rx_count)), c.data);
            }
        }
    }
}

TEST(ZmodemFrames, EscapeAllIgnoresBareControlsOnInput)
{
    ScriptLine wire;
    ZmodemLink sender(wire);
    sender.escape_all = true;
    sender.crc32_wanted = true;
    sender.zsbhdr(ZDATA, position_header(0));
    // The three controls are sent escaped and must survive; DEL is sent plain and must not be
    // taken for noise.
    const std::string data = "\x01\r\n\x7f";
    sender.zsdata(bytes(data), 4, ZCRCE);

    std::string noisy;
    // The noise also falls between a ZDLE and its letter, where a control byte is a bad escape in
    // the normal mode, and inside the header and the CRC.
    for (char ch : wire.out)            // line noise of bare controls between every byte
        noisy += std::string(1, ch) + "\x02";
    for (bool in_blocks : {false, true}) {
        SCOPED_TRACE(in_blocks ? "read in blocks" : "read bytewise");
        ScriptLine line;
        line.in_blocks = in_blocks;
        line.add(noisy);
        ZmodemLink receiver(line);
        // This has to be set before the header is read, because the header is full of noise as
        // well.
        receiver.escape_all = true;
        Header hdr{};
        ASSERT_EQ(receiver.zgethdr(hdr), ZDATA);
        uint8_t buf[8];
        ASSERT_EQ(receiver.zrdata(buf, 8), GOTCRCE);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), size_t(receiver.rx_count)), data);
    }
}
