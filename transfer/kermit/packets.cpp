// Kermit block checks, packet framing, Send-Init parameters and data-field coding.
#include "transfer/kermit/packets.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kermit {

namespace {

constexpr int normal_max_length = 92;       // data + check that still fit the one-character LEN
constexpr int longest_run = 94;

uint8_t line_char(uint8_t c, bool parity) { return parity ? uint8_t(c & 0x7F) : c; }

// CCITT polynomial, reflected (0x8408), a byte at a time: every long packet is checked whole.
constexpr std::array<uint16_t, 256> crc_table = [] {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0x8408 : crc >> 1;
        t[i] = uint16_t(crc);
    }
    return t;
}();

// Prefix characters the protocol allows for eighth-bit quoting.
bool valid_eight_prefix(uint8_t c) { return (c >= '!' && c <= '?') || (c >= 'a' && c <= '~'); }
bool valid_repeat_prefix(uint8_t c) { return (c >= '!' && c <= '>') || (c >= '`' && c <= '~'); }

class TextSource : public ByteSource {
public:
    explicit TextSource(const std::string &t) : text_(t) {}
    int read(uint8_t *into, int n) override
    {
        const size_t k = std::min(size_t(n), text_.size() - at_);
        std::memcpy(into, text_.data() + at_, k);
        at_ += k;
        return int(k);
    }
private:
    const std::string &text_;
    size_t at_ = 0;
};

class TextSink : public ByteSink {
public:
    std::string text;
    bool write(const uint8_t *bytes, int n) override { text.append(reinterpret_cast<const char *>(bytes), size_t(n)); return true; }
};

}  // namespace

int check_length(int type) { return type == 2 ? 2 : type == 3 ? 3 : 1; }

int check_sum12(const uint8_t *text, int n, bool parity)
{
    unsigned s = 0;
    for (int i = 0; i < n; ++i)
        s += line_char(text[i], parity);
    return int(s & 0xFFF);
}

uint16_t check_crc16(const uint8_t *text, int n, bool parity)
{
    unsigned crc = 0;
    for (int i = 0; i < n; ++i)
        crc = (crc >> 8) ^ crc_table[(crc ^ line_char(text[i], parity)) & 0xFF];
    return uint16_t(crc);
}

int block_check(int type, const uint8_t *text, int n, bool parity, uint8_t *out)
{
    if (type == 3) {
        unsigned crc = check_crc16(text, n, parity);
        out[0] = uint8_t(tochar((crc >> 12) & 0x0F));
        out[1] = uint8_t(tochar((crc >> 6) & 0x3F));
        out[2] = uint8_t(tochar(crc & 0x3F));
        return 3;
    }
    unsigned s = unsigned(check_sum12(text, n, parity));
    if (type == 2) {
        out[0] = uint8_t(tochar((s >> 6) & 0x3F));
        out[1] = uint8_t(tochar(s & 0x3F));
        return 2;
    }
    out[0] = uint8_t(tochar((s + ((s & 192) >> 6)) & 63));
    return 1;
}

int check_type_for(uint8_t packet_type, const Params &p) { return packet_type == 'S' ? 1 : p.check_in_use; }

int build_packet(const Params &p, int check_type, uint8_t type, int seq, const uint8_t *data, int len,
                 uint8_t *out)
{
    const int n = len + check_length(check_type);
    int at = 0;
    out[at++] = SOH;
    if (n > normal_max_length) {
        out[at++] = uint8_t(tochar(0));
        out[at++] = uint8_t(tochar(seq));
        out[at++] = type;
        out[at++] = uint8_t(tochar(n / 95));
        out[at++] = uint8_t(tochar(n % 95));
        block_check(1, out + 1, 5, p.parity, out + at);
        ++at;
    } else {
        out[at++] = uint8_t(tochar(n + 2));
        out[at++] = uint8_t(tochar(seq));
        out[at++] = type;
    }
    if (len > 0)
        std::memcpy(out + at, data, size_t(len));
    at += len;
    at += block_check(check_type, out + 1, at - 1, p.parity, out + at);
    out[at++] = p.eol;
    return at;
}

bool parse_packet(const uint8_t *body, int n, const Params &p, Packet &out)
{
    if (n < 3)
        return false;
    const int check_type = check_type_for(body[2], p);
    const int check_chars = check_length(check_type);
    int header, length;
    if (body[0] == tochar(0)) {
        if (n < 6)
            return false;
        uint8_t hcheck;
        block_check(1, body, 5, p.parity, &hcheck);
        if (hcheck != body[5])
            return false;
        header = 6;
        length = unchar(body[3]) * 95 + unchar(body[4]);
    } else {
        if (unchar(body[0]) < 3)
            return false;
        header = 3;
        length = unchar(body[0]) - 2;
    }
    const int data_len = length - check_chars;
    if (data_len < 0 || header + length != n)
        return false;
    uint8_t check[3];
    block_check(check_type, body, header + data_len, p.parity, check);
    if (std::memcmp(check, body + header + data_len, size_t(check_chars)) != 0)
        return false;
    out.type = body[2];
    out.seq = unchar(body[1]) & 63;
    out.len = data_len;
    out.data = body + header;
    return true;
}

PacketCollector::Fed PacketCollector::feed(uint8_t c, uint8_t eol)
{
    if (!collecting_) {
        if ((c & 0x7F) == SOH) {
            collecting_ = true;
            size_ = 0;
        }
        return Fed::more;
    }
    if (c == SOH) {                          // resynchronise on a new packet
        size_ = 0;
        return Fed::more;
    }
    // We ask for CR; a far end that ends with the EOL it announced for itself is taken too.
    if (c == eol || c == CR) {
        collecting_ = false;
        return Fed::packet;
    }
    if (size_ + 2 >= receive_buffer_size) { // MARK and end of line count too
        reset();
        return Fed::overflow;
    }
    body_[size_++] = c;
    return Fed::more;
}

int build_params(Params &p, uint8_t *out)
{
    out[0] = uint8_t(tochar(94));
    out[1] = uint8_t(tochar(10));
    out[2] = uint8_t(tochar(0));
    out[3] = ctl(0);
    out[4] = uint8_t(tochar(CR));
    out[5] = own_ctl_prefix;
    if (p.parity || p.eight_bit) {
        if (valid_eight_prefix(p.eight_prefix))
            p.eight_bit = true;
        out[6] = p.eight_prefix;
    } else {
        out[6] = 'Y';
    }
    out[7] = uint8_t('0' + p.check_wanted);
    // Answer with the repeat prefix we will decode, so both ends agree on it.
    out[8] = p.repeat ? p.repeat_prefix : '~';
    out[9] = uint8_t(tochar(capas_long_packets | (p.window > 1 ? capas_windows : 0)));
    out[10] = uint8_t(tochar(p.window > 1 ? p.window : 0));
    const int length = announced_receive_length(p);
    out[11] = uint8_t(tochar(length / 95));
    out[12] = uint8_t(tochar(length % 95));
    if (!p.streaming)
        return own_params_size;
    out[13] = '0';                            // no checkpoints
    std::memset(out + 14, '_', 3);
    out[17] = uint8_t(tochar(whatami_valid | whatami_streaming));
    return own_params_streaming_size;
}

int announced_receive_length(const Params &p)
{
    if (p.streaming)
        return longest_packet;
    if (p.window > 1)
        return std::min(longest_packet, window_budget / p.window);
    return longest_accepted;
}

void read_params(Params &p, const uint8_t *d, int len)
{
    if (len > 0)
        p.send_limit = unchar(d[0]);
    if (len > 1 && unchar(d[1]) > 0)          // no timeout at all would end every wait at once
        p.timeout = unchar(d[1]);
    if (len > 2)
        p.pad_count = std::max(0, unchar(d[2]));
    if (len > 3)
        p.pad_char = ctl(d[3]);
    if (len > 4)
        p.eol = uint8_t(std::max(0, unchar(d[4])));
    if (len > 5)
        p.ctl_prefix = d[5];

    if (len < 7) {
        p.eight_bit = false;
    } else if (valid_eight_prefix(d[6])) {
        p.eight_bit = true;
        p.eight_prefix = d[6];
    } else if (d[6] == 'Y' && (p.parity || p.eight_bit)) {
        p.eight_bit = true;
        p.eight_prefix = '&';
    } else {
        p.eight_bit = false;
    }

    p.check_wanted = len >= 8 && d[7] >= '1' && d[7] <= '3' ? d[7] - '0' : 1;

    if (len >= 9 && valid_repeat_prefix(d[8])) {
        p.repeat = true;
        p.repeat_prefix = d[8];
    } else {
        p.repeat = false;
    }

    p.long_packets = false;
    int far_window = 1;
    bool far_streams = false;
    int far_limit = 0;
    if (len > 9) {
        const int capas = unchar(d[9]);
        p.long_packets = (capas & capas_long_packets) != 0;
        int last = 9;
        while (last < len && (unchar(d[last]) & 1))
            ++last;
        if ((capas & capas_windows) && last + 1 < len)
            far_window = std::clamp(unchar(d[last + 1]), 1, largest_window);
        if (p.long_packets && last + 3 < len)
            far_limit = unchar(d[last + 2]) * 95 + unchar(d[last + 3]);
        if (last + 8 < len) {
            const int whatami = unchar(d[last + 8]);
            far_streams = (whatami & whatami_valid) && (whatami & whatami_streaming);
        }
    }
    p.window = std::min(p.window, far_window);
    p.streaming = p.streaming && far_streams;
    if (far_limit > 0)
        p.send_limit = std::min(p.window > 1 || p.streaming ? longest_packet : longest_sent, far_limit);
    if (p.send_limit < 10)
        p.send_limit = 80;
}

void fill_defaults(Params &p)
{
    if (p.eol == 0)
        p.eol = CR;
    if (p.ctl_prefix <= ' ' || p.ctl_prefix >= 127)
        p.ctl_prefix = '#';
    if (p.eight_prefix == 0)
        p.eight_prefix = '&';
}

int Encoder::refill(int k)
{
    while (at_ + k >= end_) {
        std::memmove(block_, block_ + at_, size_t(end_ - at_));
        end_ -= at_;
        at_ = 0;
        const int n = source_.read(block_ + end_, int(sizeof block_) - end_);
        if (n <= 0)
            return n < 0 ? read_error : end_of_data;
        end_ += n;
    }
    return block_[at_ + k];
}

int Encoder::take_raw()
{
    const int b = look_raw(0);
    if (b >= 0) {
        ++at_;
        ++bytes_taken;
    }
    return b;
}

// In text mode a CR LF in the file is one line end, like a lone LF; a lone CR is data.
int Encoder::next()
{
    const int b = take_raw();
    if (!p_.binary && b == CR && look_raw(0) == LF)
        return take_raw();
    return b;
}

int Encoder::peek()
{
    const int b = look_raw(0);
    if (!p_.binary && b == CR && look_raw(1) == LF)
        return LF;
    return b;
}

void Encoder::encode(uint8_t b, uint8_t *out, int &n) const
{
    if (!p_.binary && b == LF) {
        out[n++] = p_.ctl_prefix;
        out[n++] = ctl(CR);
    }
    if (p_.eight_bit && (b & 0x80)) {
        out[n++] = p_.eight_prefix;
        b &= 0x7F;
    }
    const uint8_t low = b & 0x7F;
    if (low < 32 || low == 127) {
        out[n++] = p_.ctl_prefix;
        out[n++] = ctl(b);
        return;
    }
    if (low == p_.ctl_prefix || (p_.eight_bit && low == p_.eight_prefix) || (p_.repeat && low == p_.repeat_prefix))
        out[n++] = p_.ctl_prefix;
    out[n++] = b;
}

int Encoder::fill(uint8_t *out)
{
    const int stop = std::max(1, (limit > 0 ? std::min(limit, p_.send_limit) : p_.send_limit) - field_margin);
    int n = 0;
    while (n < stop) {
        int b = next();
        if (b == read_error)
            return read_error;
        if (b == end_of_data)
            break;
        int run = 1;
        // Line ends expand to two characters in text mode, which one repeat prefix cannot cover.
        if (runs && p_.repeat && (p_.binary || b != LF)) {
            while (run < longest_run && peek() == b) {
                next();
                ++run;
            }
        }
        if (run >= 3) {
            out[n++] = p_.repeat_prefix;
            out[n++] = uint8_t(tochar(run));
            encode(uint8_t(b), out, n);
        } else {
            for (int i = 0; i < run; ++i)
                encode(uint8_t(b), out, n);
        }
    }
    return n > 0 ? n : end_of_data;
}

bool Decoder::put(uint8_t b)
{
    if (used_ == int(sizeof buffer_)) {
        if (!sink_.write(buffer_, used_))
            return false;
        used_ = 0;
    }
    buffer_[used_++] = b;
    ++bytes_written;
    return true;
}

// In text mode a CR LF from the line is written as LF; a CR is held until the next byte shows which it is.
bool Decoder::put_text(uint8_t b)
{
    if (cr_held_) {
        cr_held_ = false;
        if (b != LF && !put(CR))
            return false;
    }
    if (b == CR) {
        cr_held_ = true;
        return true;
    }
    return put(b);
}

bool Decoder::field(const uint8_t *d, int len)
{
    int i = 0;
    while (i < len) {
        int count = 1;
        if (p_.repeat && d[i] == p_.repeat_prefix && i + 2 < len) {
            count = int8_t(unchar(d[i + 1]));
            if (count < 1)
                count = 1;
            i += 2;
        }
        uint8_t high = 0;
        if (p_.eight_bit && d[i] == p_.eight_prefix && i + 1 < len) {
            high = 0x80;
            ++i;
        }
        uint8_t b = d[i++];
        if (b == own_ctl_prefix && i < len) {
            const uint8_t x = d[i++];
            const uint8_t low = x & 0x7F;
            b = (low >= '@' && low <= '_') || low == '?' ? ctl(x) : x;
        }
        b |= high;
        for (int k = 0; k < count; ++k)
            if (!(p_.binary ? put(b) : put_text(b)))
                return false;
    }
    return used_ == 0 || flush_buffer();
}

bool Decoder::flush_buffer()
{
    const bool ok = sink_.write(buffer_, used_);
    used_ = 0;
    return ok;
}

bool Decoder::finish()
{
    if (!cr_held_)
        return true;
    cr_held_ = false;
    return put(CR) && flush_buffer();
}

bool decode_field(const Params &p, const uint8_t *d, int len, ByteSink &sink, long &bytes_written)
{
    Decoder decoder(p, sink);
    const bool ok = decoder.field(d, len) && decoder.finish();
    bytes_written += decoder.bytes_written;
    return ok;
}

int encode_text(const Params &p, const std::string &text, uint8_t *out)
{
    Params binary = p;
    binary.binary = true;
    TextSource source(text);
    Encoder encoder(binary, source);
    encoder.runs = false;
    const int n = encoder.fill(out);
    return n < 0 ? 0 : n;
}

std::string decode_text(const Params &p, const uint8_t *d, int len)
{
    Params binary = p;
    binary.binary = true;
    TextSink sink;
    long count = 0;
    decode_field(binary, d, len, sink, count);
    return sink.text;
}

}  // namespace kermit
