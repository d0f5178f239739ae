// ZMODEM frame layer: hex and binary headers, data subpackets, ZDLE escaping and the header hunt.
// It reaches the line only through a ZmodemLine, so it runs the same over a port or a test script.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zmodem {

constexpr uint8_t ZPAD = '*';       // header lead-in
constexpr uint8_t ZDLE = 0x18;      // escape lead-in, the same value as CAN
constexpr uint8_t CAN = 0x18;
constexpr uint8_t ZBIN = 'A';       // binary header with CRC-16
constexpr uint8_t ZHEX = 'B';       // hex header
constexpr uint8_t ZBIN32 = 'C';     // binary header with CRC-32
constexpr uint8_t ZCRCE = 'h';      // subpacket end: frame ends, header follows
constexpr uint8_t ZCRCG = 'i';      // subpacket end: frame continues, no reply wanted
constexpr uint8_t ZCRCQ = 'j';      // subpacket end: frame continues, ZACK wanted
constexpr uint8_t ZCRCW = 'k';      // subpacket end: frame ends, ZACK wanted
constexpr uint8_t ZRUB0 = 'l';      // after ZDLE: 0x7F
constexpr uint8_t ZRUB1 = 'm';      // after ZDLE: 0xFF
constexpr uint8_t XON = 0x11;
constexpr uint8_t XOFF = 0x13;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;

// Frame types, the header's type byte
enum : int {
    ZRQINIT, ZRINIT, ZSINIT, ZACK, ZFILE, ZSKIP, ZNAK, ZABORT, ZFIN, ZRPOS,
    ZDATA, ZEOF, ZFERR, ZCRC, ZCHALLENGE, ZCOMPL, ZCAN, ZFREECNT, ZCOMMAND, ZSTDERR,
};

// Results of the receive routines besides frame types
constexpr int ERROR = -1;
constexpr int TIMEOUT = -2;
constexpr int RCDO = -3;                 // carrier lost
constexpr int GOTOR = 0x100;             // a frame end seen after ZDLE, or got-cancel
constexpr int GOTCRCE = GOTOR | ZCRCE;
constexpr int GOTCRCG = GOTOR | ZCRCG;
constexpr int GOTCRCQ = GOTOR | ZCRCQ;
constexpr int GOTCRCW = GOTOR | ZCRCW;
constexpr int GOTCAN = GOTOR | CAN;      // five CANs in a row

// Capability bits of ZRINIT's ZF0
constexpr uint8_t CANFDX = 0x01;         // full duplex
constexpr uint8_t CANOVIO = 0x02;        // receives during disk writes
constexpr uint8_t CANBRK = 0x04;         // can send a break
constexpr uint8_t CANFC32 = 0x20;        // checks 32-bit CRCs
constexpr uint8_t ESCCTL = 0x40;         // wants all control characters escaped

// The four header bytes in line order; flag frames name them ZF3 ZF2 ZF1 ZF0.
using Header = std::array<uint8_t, 4>;
constexpr int ZF0 = 3, ZF1 = 2, ZF2 = 1, ZF3 = 0;

constexpr Header position_header(uint32_t pos)
{
    return {uint8_t(pos), uint8_t(pos >> 8), uint8_t(pos >> 16), uint8_t(pos >> 24)};
}
constexpr uint32_t header_position(const Header &h)
{
    return h[0] | uint32_t(h[1]) << 8 | uint32_t(h[2]) << 16 | uint32_t(h[3]) << 24;
}

// Name of a receive result for messages ("ZRPOS", "TIMEOUT", ...), "xxxxx" beyond the table.
const char *frame_name(int result);

// The line as the frame layer sees it. Bytes already taken from the line are handed out
// without a call through the table, since the data path reads every byte this way.
class ZmodemLine {
public:
    virtual ~ZmodemLine() = default;
    int read(int tenths) { return in_pos_ < in_len_ ? in_[in_pos_++] : refill(tenths); }   // byte or TIMEOUT
    // Copies, up to `room`, the bytes already taken from the line for which `plain` is true
    // (the bytes that stand for themselves); how many.
    int take_plain(uint8_t *into, int room, const std::array<bool, 256> &plain)
    {
        const uint8_t *from = in_ + in_pos_;
        const int limit = std::min(room, in_len_ - in_pos_);
        int n = 0;
        while (n < limit && plain[from[n]])
            ++n;
        if (n > 0)                 // before the first read there is no buffer at all
            std::memcpy(into, from, size_t(n));
        in_pos_ += n;
        return n;
    }
    virtual void write(const uint8_t *bytes, size_t n) = 0;
    virtual void message(const std::string &text) = 0;         // the transfer dialog's message line

protected:
    // Waits up to `tenths` for input; returns its first byte, leaving the rest in in_[in_pos_..in_len_).
    virtual int refill(int tenths) = 0;
    const uint8_t *in_ = nullptr;
    int in_pos_ = 0, in_len_ = 0;
};

// One engine's instance of the frame layer.
class ZmodemLink {
public:
    explicit ZmodemLink(ZmodemLine &line) : line_(line) { out_.reserve(2200); }

    int rx_timeout = 100;            // tenths of a second, for every read unless stated
    int garbage_window = 1400;
    long line_speed = 0;             // bits per second; widens the garbage limit
    bool escape_all = false;         // escape every control on output, ignore bare ones on input
    bool crc32_wanted = false;       // binary headers and data use CRC-32
    bool crc32_in_use = false;       // what the next data subpacket is sent with
    bool peer_speaks_zmodem = false; // set by every good header
    bool seven_bit_hint = false;     // the last header began with ZPAD | 0x80
    uint8_t rx_kind = 0;             // ZBIN, ZHEX or ZBIN32 of the last header
    int rx_type = 0;
    uint32_t rx_pos = 0;
    int rx_count = 0;                // data bytes of the last subpacket

    void zshhdr(int type, const Header &hdr);
    void zsbhdr(int type, const Header &hdr);
    void zsdata(const uint8_t *buf, int length, uint8_t frame_end);

    int zgethdr(Header &hdr);
    int zrdata(uint8_t *buf, int length);

    int zm_readbyte();
    int zm_read7();
    int zgethex();

private:
    void zputhex(uint8_t byte);
    void zm_sendbyte(uint8_t byte);
    uint8_t *escape_into(uint8_t *p, uint8_t byte);
    uint8_t *escape_run_into(uint8_t *p, const uint8_t *bytes, int length);   // as escape_into, runs at a time
    void flush();
    int decode_binary(Header &hdr, bool crc32);
    int decode_hex(Header &hdr);
    int finish_hunt(int result);
    int read_raw(int tenths) { return line_.read(tenths); }

    ZmodemLine &line_;
    std::vector<uint8_t> out_;
    uint8_t last_sent_ = 0;
};

}  // namespace zmodem
