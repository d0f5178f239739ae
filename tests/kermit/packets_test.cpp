// Kermit packet layer: block checks, framing and parameters against packets captured from
// C-Kermit and G-Kermit, and the coding of data fields.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "transfer/kermit/packets.h"

using namespace kermit;

namespace {

const uint8_t *bytes(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

Params agreed(int check)
{
    Params p;
    p.check_in_use = check;
    p.binary = true;
    return p;
}

std::string built(const Params &p, int check, char type, int seq, const std::string &data)
{
    uint8_t out[send_buffer_size];
    const int n = build_packet(p, check, uint8_t(type), seq, bytes(data), int(data.size()), out);
    return std::string(reinterpret_cast<char *>(out), size_t(n));
}

std::string long_packet_fixture()
{
    std::ifstream in(KERMIT_FIXTURES "/ckermit_long_data.pkt", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file behind the fixture: every byte value, then three text lines.
std::string long_packet_content()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s += char(i);
    for (int i = 0; i < 3; ++i)
        s += "The quick brown fox\n";
    return s;
}

class StringSource : public ByteSource {
public:
    explicit StringSource(std::string s) : s_(std::move(s)) {}
    int read(uint8_t *into, int n) override
    {
        // A byte at a time, so that every read the encoder makes is a short one.
        if (n == 0 || at_ == s_.size())
            return 0;
        into[0] = uint8_t(s_[at_++]);
        return 1;
    }
private:
    std::string s_;
    size_t at_ = 0;
};

class StringSink : public ByteSink {
public:
    std::string text;
    bool write(const uint8_t *b, int n) override { text.append(reinterpret_cast<const char *>(b), size_t(n)); return true; }
};

std::string encode_all(const Params &p, const std::string &content, std::vector<std::string> *fields = nullptr)
{
    StringSource source(content);
    Encoder encoder(p, source);
    std::string all;
    uint8_t field[data_buffer_size];
    for (int n; (n = encoder.fill(field)) > 0;) {
        all.append(reinterpret_cast<char *>(field), size_t(n));
        if (fields)
            fields->emplace_back(reinterpret_cast<char *>(field), size_t(n));
    }
    return all;
}

std::string decode_all(const Params &p, const std::string &field)
{
    StringSink sink;
    long count = 0;
    EXPECT_TRUE(decode_field(p, bytes(field), int(field.size()), sink, count));
    EXPECT_EQ(count, long(sink.text.size()));
    return sink.text;
}

}  // namespace

TEST(KermitChecks, CrcIsTheKermitCrc)
{
    EXPECT_EQ(check_crc16(bytes("123456789"), 9, false), 0x2189);   // CRC-16/KERMIT check value
    // With parity the eighth bit is not part of the character.
    EXPECT_EQ(check_crc16(bytes("\xb1\xb2\xb3\xb4\xb5\xb6\xb7\xb8\xb9"), 9, true), 0x2189);
}

TEST(KermitChecks, SumCountsEighthBitUnlessParity)
{
    const std::string text = "\x80\xff A";
    EXPECT_EQ(check_sum12(bytes(text), 4, false), 0x80 + 0xFF + 0x20 + 0x41);
    EXPECT_EQ(check_sum12(bytes(text), 4, true), 0x00 + 0x7F + 0x20 + 0x41);
}

// Packets as C-Kermit and G-Kermit sent them, each with the check type that was in use.
const struct {
    const char *name;
    int check;
    std::string body;        // after MARK, without the end of line
    char type;
    int seq;
    std::string data;
} captured[] = {
    {"C-Kermit Send-Init", 1, "9 S~/ @-#Y3~^>J)0___N\"U1AH", 'S', 0, "~/ @-#Y3~^>J)0___N\"U1A"},
    {"G-Kermit answer to it", 1, "9 Y~' @-#Y3~*!J*0+++N\"U1@Y", 'Y', 0, "~' @-#Y3~*!J*0+++N\"U1@"},
    {"file header, CRC", 3, "*!Ff.txt\"5Z", 'F', 1, "f.txt"},
    {"data, CRC", 3, "E#Dhello#Jworld ~####J#A\x82 ~%a #~&#J/H9", 'D', 3, "hello#Jworld ~####J#A\x82 ~%a #~&#J"},
    {"end of file, CRC", 3, "%$Z(,*", 'Z', 4, ""},
    {"data, 12-bit sum", 2, "D#Dhello#Jworld ~####J#A\x82 ~%a #~&#JHF", 'D', 3, "hello#Jworld ~####J#A\x82 ~%a #~&#J"},
    {"acknowledgement, 12-bit sum", 2, "$\"Y\"?", 'Y', 2, ""},
    {"Send-Init under CRC stays type 1", 3, "9 S~/ @-#Y2~^>J)0___N\"U1AG", 'S', 0, "~/ @-#Y2~^>J)0___N\"U1A"},
};

TEST(KermitPackets, CapturedPacketsParseAndRebuildExactly)
{
    for (const auto &c : captured) {
        SCOPED_TRACE(c.name);
        const Params p = agreed(c.check);
        Packet pk;
        ASSERT_TRUE(parse_packet(bytes(c.body), int(c.body.size()), p, pk));
        EXPECT_EQ(pk.type, c.type);
        EXPECT_EQ(pk.seq, c.seq);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(pk.data), size_t(pk.len)), c.data);
        EXPECT_EQ(built(p, check_type_for(uint8_t(c.type), p), c.type, c.seq, c.data), "\x01" + c.body + "\r");

        for (size_t at = 1; at < c.body.size(); ++at) {
            std::string damaged = c.body;
            damaged[at] = char(damaged[at] ^ 0x04);
            EXPECT_FALSE(parse_packet(bytes(damaged), int(damaged.size()), p, pk)) << "changed at " << at;
        }
    }
}

TEST(KermitPackets, ExtendedPacketFromCKermit)
{
    const std::string raw = long_packet_fixture();
    ASSERT_EQ(raw.size(), 364u);
    const std::string body = raw.substr(1, raw.size() - 2);
    const Params p = agreed(1);
    Packet pk;
    ASSERT_TRUE(parse_packet(bytes(body), int(body.size()), p, pk));
    EXPECT_EQ(pk.type, 'D');
    const std::string data(reinterpret_cast<const char *>(pk.data), size_t(pk.len));
    EXPECT_EQ(decode_all(p, data), long_packet_content());
    EXPECT_EQ(built(p, 1, 'D', pk.seq, data), raw);

    std::string bad_header = body;
    bad_header[5] = char(bad_header[5] + 1);                     // HCHECK
    EXPECT_FALSE(parse_packet(bytes(bad_header), int(bad_header.size()), p, pk));
    const std::string short_one = body.substr(0, body.size() - 1);
    EXPECT_FALSE(parse_packet(bytes(short_one), int(short_one.size()), p, pk));
}

TEST(KermitPackets, NormalFormUpTo92CharactersThenExtended)
{
    const struct { int data, check; bool extended; } cases[] = {
        {91, 1, false}, {92, 1, true}, {89, 3, false}, {90, 3, true}, {90, 2, false}, {91, 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.data << " data characters, check " << c.check);
        const Params p = agreed(c.check);
        const std::string pkt = built(p, c.check, 'D', 5, std::string(size_t(c.data), 'x'));
        EXPECT_EQ(pkt[1] == ' ', c.extended);
        EXPECT_EQ(pkt.size(), size_t(1 + (c.extended ? 6 : 3) + c.data + c.check + 1));
        Packet pk;
        ASSERT_TRUE(parse_packet(bytes(pkt) + 1, int(pkt.size()) - 2, p, pk));
        EXPECT_EQ(pk.len, c.data);
    }
}

TEST(KermitPackets, HandComputedNak)
{
    // LEN '#', SEQ 5, 'N': sum 150, (150 + 2) & 63 = 24.
    EXPECT_EQ(built(agreed(1), 1, 'N', 5, ""), "\x01#%N8\r");
    Params p = agreed(1);
    p.eol = '\n';
    EXPECT_EQ(built(p, 1, 'N', 5, ""), "\x01#%N8\n");
}

TEST(KermitPackets, LengthBelowThreeIsBad)
{
    Packet pk;
    EXPECT_FALSE(parse_packet(bytes("\"%N8"), 4, agreed(1), pk));
    EXPECT_FALSE(parse_packet(bytes("#%"), 2, agreed(1), pk));
}

TEST(KermitCollector, ResynchronisesAndDiscardsOverlongPackets)
{
    PacketCollector c;
    std::string got;
    for (uint8_t ch : std::string("noise\x81#%N8\x01#%N8\r"))   // a SOH with parity starts a packet too
        if (c.feed(ch, CR) == PacketCollector::Fed::packet)
            got.assign(reinterpret_cast<const char *>(c.body()), size_t(c.size()));
    EXPECT_EQ(got, "#%N8");

    c.reset();
    c.feed(SOH, CR);
    PacketCollector::Fed last = PacketCollector::Fed::more;
    int fed = 1;
    while (last == PacketCollector::Fed::more && fed < 2 * receive_buffer_size) {
        last = c.feed('x', CR);
        ++fed;
    }
    EXPECT_EQ(last, PacketCollector::Fed::overflow);
    EXPECT_EQ(fed, receive_buffer_size);       // MARK and 1039 characters leave no room for the end of line

    const std::string longest = "\x01" + std::string(receive_buffer_size - 2, 'x') + "\r";
    last = PacketCollector::Fed::more;
    for (uint8_t ch : longest)
        last = c.feed(ch, CR);
    EXPECT_EQ(last, PacketCollector::Fed::packet);
    EXPECT_EQ(c.size(), receive_buffer_size - 2);
}

TEST(KermitParams, OwnParameters)
{
    const struct { const char *name; bool parity; int check; std::string expected; bool eight_after; } cases[] = {
        {"8-bit line, CRC asked for", false, 3, "~* @-#Y3~\" *j", false},
        {"7-bit line offers the eighth-bit prefix", true, 1, "~* @-#&1~\" *j", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Params p;
        p.parity = c.parity;
        p.check_wanted = c.check;
        uint8_t out[own_params_size];
        ASSERT_EQ(build_params(p, out), own_params_size);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out), own_params_size), c.expected);
        EXPECT_EQ(p.eight_bit, c.eight_after);
    }
}

TEST(KermitParams, FarEndParameters)
{
    const struct {
        const char *name;
        std::string data;
        bool parity;
        int send_limit, timeout, pad_count;
        uint8_t pad_char, eol, ctl_prefix;
        bool eight_bit;
        uint8_t eight_prefix;
        int check;
        bool repeat, long_packets;
    } cases[] = {
        {"C-Kermit: long packets capped at 2048", "~/ @-#Y3~^>J)0___N\"U1A", false, 2048, 15, 0, 0, 13, '#', false, '&', 3, true, true},
        {"G-Kermit: 4000 capped too", "~' @-#Y1~*!J*0+++N\"U1@", false, 2048, 7, 0, 0, 13, '#', false, '&', 1, true, true},
        {"long packets at 95", "~* @-#Y1~\" ! ", false, 95, 10, 0, 0, 13, '#', false, '&', 1, true, true},
        {"MAXL below 10 means 80, short data keeps defaults", "(", false, 80, 10, 0, 0, 13, '#', false, '&', 1, false, false},
        {"padding and QBIN '&'", "T*\"B-#&2", false, 52, 10, 2, 2, 13, '#', true, '&', 2, false, false},
        {"QBIN 'Y' on a 7-bit line", "^(!@-#Y2 ", true, 62, 8, 1, 0, 13, '#', true, '&', 2, false, false},
        {"QBIN 'Y' on an 8-bit line, REPT blank", "^(!@-#Y2 ", false, 62, 8, 1, 0, 13, '#', false, '&', 2, false, false},
        {"odd check letter and prefix 'N'", "~* @-#N5}", false, 94, 10, 0, 0, 13, '#', false, '&', 1, true, false},
        {"continued CAPAS, then WINDO and MAXLX", "~* @-#Y1~#\"!*j", false, 1024, 10, 0, 0, 13, '#', false, '&', 1, true, true},
        {"no timeout asked keeps ours, blank EOL becomes CR", "~  @ #Y1~", false, 94, 10, 0, 0, 13, '#', false, '&', 1, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Params p;
        p.parity = c.parity;
        read_params(p, bytes(c.data), int(c.data.size()));
        fill_defaults(p);
        EXPECT_EQ(p.send_limit, c.send_limit);
        EXPECT_EQ(p.timeout, c.timeout);
        EXPECT_EQ(p.pad_count, c.pad_count);
        EXPECT_EQ(p.pad_char, c.pad_char);
        EXPECT_EQ(p.eol, c.eol);
        EXPECT_EQ(p.ctl_prefix, c.ctl_prefix);
        EXPECT_EQ(p.eight_bit, c.eight_bit);
        EXPECT_EQ(p.eight_prefix, c.eight_prefix);
        EXPECT_EQ(p.check_wanted, c.check);
        EXPECT_EQ(p.repeat, c.repeat);
        EXPECT_EQ(p.long_packets, c.long_packets);
    }
}

TEST(KermitEncoding, Fields)
{
    Params binary = agreed(1);
    binary.send_limit = 2048;
    Params text = binary;
    text.binary = false;
    Params eight = binary;
    eight.eight_bit = true;
    Params plain = binary;
    plain.repeat = false;
    const std::string hundred(100, 'x');
    const struct { const char *name; const Params &p; std::string in, out; } cases[] = {
        {"100 equal bytes: a run of 94 and one of 6", binary, hundred, "~~x~&x"},
        {"two equal bytes stay two, three take a count", binary, "aabbb", "aa~#b"},
        {"prefix characters are quoted", binary, "#~&", "###~&"},
        {"with eighth-bit prefixing '&' is quoted too", eight, "&\x82\xa3", "#&&#B&##"},
        {"eighth bit sent as is without prefixing", binary, "\xe1\x8d\xff", "\xe1#\xcd#\xbf"},
        {"controls and DEL", binary, std::string("\0\x1f\x7f", 3), "#@#_#?"},
        {"without repeat prefixing '~' is plain", plain, "~~~~", "~~~~"},
        {"text: CR LF and bare LF both leave as CR LF", text, "a\r\nb\nc", "a#M#Jb#M#Jc"},
        {"text: runs of line ends are not counted", text, "\n\n\n", "#M#J#M#J#M#J"},
        {"text: a lone CR is data, counted as a run", text, "x\r\r\r\ry", "x~$#My"},
        {"text: a run of CR then LF ends in one line end", text, "\r\r\r\r\n", "~##M#M#J"},
        {"text: a CR at the end stays", text, "a\r", "a#M"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode_all(c.p, c.in), c.out);
    }
}

TEST(KermitEncoding, FieldsStopTwelveBelowTheLimitAndCountBytes)
{
    for (int limit : {80, 94, 95, 96, 1024, 2048}) {
        SCOPED_TRACE(limit);
        Params p = agreed(3);
        p.send_limit = limit;
        p.eight_bit = true;
        std::mt19937 rng(limit);
        std::string content;
        for (int i = 0; i < 20000; ++i)
            content += char(rng() % 4 == 0 ? 0x83 : rng());
        std::vector<std::string> fields;
        const std::string all = encode_all(p, content, &fields);
        for (const auto &f : fields) {
            EXPECT_LE(int(f.size()) + check_length(3) + (f.size() + 3 > 92 ? 0 : 2), limit);
            EXPECT_LE(int(f.size()), data_buffer_size);
        }
        for (size_t i = 0; i + 1 < fields.size(); ++i)
            EXPECT_GE(int(fields[i].size()), limit - field_margin);
        EXPECT_EQ(decode_all(p, all), content);
    }
}

TEST(KermitEncoding, RoundTripsEveryCombination)
{
    std::mt19937 rng(7);
    std::string content;
    for (int i = 0; i < 30000; ++i)
        content += char(i % 7 == 0 ? 'z' : i % 50 < 10 ? 0 : rng());
    for (int mask = 0; mask < 4; ++mask) {
        Params p = agreed(1);
        p.send_limit = 1024;
        p.eight_bit = mask & 1;
        p.repeat = mask & 2;
        SCOPED_TRACE(testing::Message() << "eighth-bit " << p.eight_bit << " repeat " << p.repeat);
        EXPECT_EQ(decode_all(p, encode_all(p, content)), content);
    }
}

TEST(KermitDecoding, Fields)
{
    Params binary = agreed(1);
    Params text = binary;
    text.binary = false;
    Params eight = binary;
    eight.eight_bit = true;
    const struct { const char *name; const Params &p; std::string in, out; } cases[] = {
        {"text: CR LF written as LF, lone LF and CR kept", text, "a#M#Jb#Jc#Md#M", "a\nb\nc\rd\r"},
        {"text: repeated line ends", text, "~#x~$#M#J", "xxx\r\r\r\n"},
        {"a count below 1 counts as 1", binary, "~ x~\xe0y", "xy"},
        {"quoted printable characters stand for themselves", binary, "##_#~#&", "#_~&"},
        {"quoted eighth-bit controls", binary, "#\xc1#\xbf", "\x81\xff"},
        {"eighth-bit prefix with repeat", eight, "~%&a&#M", "\xe1\xe1\xe1\xe1\xe1\x8d"},
        {"a prefix at the very end is taken as it is", binary, "ab#", "ab#"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_all(c.p, c.in), c.out);
    }
}

TEST(KermitDecoding, TextLineEndSplitBetweenPackets)
{
    Params text = agreed(1);
    text.binary = false;
    const struct { const char *name; std::vector<std::string> fields; std::string out; } cases[] = {
        {"CR at the end of one field, LF at the start of the next", {"a#M", "#Jb"}, "a\nb"},
        {"CR then a field that starts with other data", {"a#M", "b"}, "a\rb"},
        {"CR last in the file", {"a", "#M"}, "a\r"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StringSink sink;
        Decoder decoder(text, sink);
        for (const auto &f : c.fields)
            EXPECT_TRUE(decoder.field(bytes(f), int(f.size())));
        EXPECT_TRUE(decoder.finish());
        EXPECT_EQ(sink.text, c.out);
        EXPECT_EQ(decoder.bytes_written, long(c.out.size()));
    }
}

TEST(KermitDecoding, WriteFailureStopsDecoding)
{
    struct FailingSink : ByteSink {
        bool write(const uint8_t *, int) override { return false; }
    } sink;
    long count = 0;
    EXPECT_FALSE(decode_field(agreed(1), bytes("abc"), 3, sink, count));
}

TEST(KermitText, NamesAndMessagesRoundTripWithoutCounts)
{
    Params p = agreed(1);
    uint8_t out[data_buffer_size];
    const std::string name = "aaaa~#b.txt";
    const int n = encode_text(p, name, out);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), size_t(n)), "aaaa#~##b.txt");
    EXPECT_EQ(decode_text(p, out, n), name);
}
