// ZMODEM frame layer: header and subpacket encoding, escaping, the header hunt and decoding.
#include "transfer/zmodem/frames.h"

#include <cstdio>
#include <cstring>

#include "transfer/zmodem/crc.h"

namespace zmodem {

namespace {

// Indexed by result code plus 3, so the order must follow the numeric codes: the first three
// entries stand for -3, -2 and -1, and ZRQINIT is 0. The last entry answers for every code outside
// the table.
const char *const names[] = {
    "Carrier Lost", "TIMEOUT", "ERROR",
    "ZRQINIT", "ZRINIT", "ZSINIT", "ZACK", "ZFILE", "ZSKIP", "ZNAK", "ZABORT", "ZFIN", "ZRPOS",
    "ZDATA", "ZEOF", "ZFERR", "ZCRC", "ZCHALLENGE", "ZCOMPL", "ZCAN", "ZFREECNT", "ZCOMMAND", "ZSTDERR",
    "xxxxx",
};
constexpr int names_count = sizeof names / sizeof names[0];

// How zm_sendbyte treats each byte value
enum EscapeClass : uint8_t {
    plain,        // bit 5 or 6 set: never escaped
    always,       // flow control and ZDLE, with and without bit 7
    after_at,     // CR: escaped after '@' (the Telenet escape) or in escape-all mode
    control,      // other controls: escaped in escape-all mode only
};

constexpr std::array<uint8_t, 256> make_escape_classes()
{
    std::array<uint8_t, 256> t{};
    for (unsigned c = 0; c < 256; ++c) {
        // Only 0x00-0x1F and 0x80-0x9F get past this test; letters, digits and 0xA0-0xFF need no
        // escape.
        if (c & 0x60)
            t[c] = plain;
        else if (c == 0x10 || c == 0x11 || c == 0x13 || c == 0x18 || c == 0x90 || c == 0x91 || c == 0x93)
            t[c] = always;
        else if ((c & 0x7F) == CR)
            t[c] = after_at;
        else
            t[c] = control;
    }
    return t;
}
constexpr auto escape_classes = make_escape_classes();

// The bytes escape_into sends as they are whatever came before them (a CR depends on it).
constexpr std::array<bool, 256> make_sent_as_is(bool escape_all)
{
    std::array<bool, 256> as_is{};
    // A CR is false in both tables even though it often goes out bare: whether it is escaped
    // depends on the byte before it, so it has to pass through escape_into.
    for (int c = 0; c < 256; ++c)
        as_is[c] = escape_classes[c] == plain || (escape_classes[c] == control && !escape_all);
    return as_is;
}
constexpr auto sent_as_is = make_sent_as_is(false);
constexpr auto sent_as_is_escaped = make_sent_as_is(true);

constexpr bool is_flow_control(int c) { return (c & 0x7F) == XON || (c & 0x7F) == XOFF; }

// The received bytes zm_readbyte hands out as they are: all but ZDLE and flow control, and no
// bare control character at all when every one comes escaped.
constexpr std::array<bool, 256> make_plain_bytes(bool escape_all)
{
    std::array<bool, 256> as_is{};
    // zrdata copies bytes marked here without calling zm_readbyte, so this table and the first
    // loop of zm_readbyte must agree on what is plain.
    for (int c = 0; c < 256; ++c)
        as_is[c] = (c & 0x60) || (!escape_all && c != ZDLE && !is_flow_control(c));
    return as_is;
}
constexpr auto plain_bytes = make_plain_bytes(false);
constexpr auto plain_bytes_escaped = make_plain_bytes(true);

// Accepts lower case only, matching the digits zputhex sends; 'A' to 'F' give -1.
int hex_digit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

const char *frame_name(int result)
{
    // For example -2 becomes index 1, "TIMEOUT", and 0 becomes index 3, "ZRQINIT".
    int i = result + 3;
    return (i >= 0 && i < names_count) ? names[i] : names[names_count - 1];
}

// ---- sending ----

void ZmodemLink::flush()
{
    if (!out_.empty())
        line_.write(out_.data(), out_.size());
    out_.clear();
}

void ZmodemLink::zputhex(uint8_t byte)
{
    static const char digits[] = "0123456789abcdef";
    out_.push_back(uint8_t(digits[byte >> 4]));
    out_.push_back(uint8_t(digits[byte & 0x0F]));
}

// Writes one or two bytes at p and returns the position after them, so the caller must have room
// for two. An escaped byte goes out as ZDLE and the byte with bit 6 flipped: 0x11 becomes ZDLE
// 0x51.
uint8_t *ZmodemLink::escape_into(uint8_t *p, uint8_t c)
{
    switch (escape_classes[c]) {
    case plain:
        break;
    case always:
        *p++ = ZDLE;
        c ^= 0x40;
        break;
    case after_at:
        // The mask lets '@' count with or without bit 7, so a CR following 0x40 or 0xC0 goes out
        // as ZDLE 0x4D.
        if (escape_all || (last_sent_ & 0x7F) == '@') {
            *p++ = ZDLE;
            c ^= 0x40;
        }
        break;
    case control:
        if (escape_all) {
            *p++ = ZDLE;
            c ^= 0x40;
        }
        break;
    }
    *p++ = c;
    // Remembers the byte as it went out, after any flip, because that is what the network in
    // between sees before a CR.
    last_sent_ = c;
    return p;
}

// Gives the same output as calling escape_into for each byte, but copies runs that need no escape
// in one go. The caller provides room for 2 * length bytes.
uint8_t *ZmodemLink::escape_run_into(uint8_t *p, const uint8_t *bytes, int length)
{
    const auto &as_is = escape_all ? sent_as_is_escaped : sent_as_is;
    for (int i = 0; i < length;) {
        const int from = i;
        while (i < length && as_is[bytes[i]])
            ++i;
        if (i > from) {
            std::memcpy(p, bytes + from, size_t(i - from));
            p += i - from;
            // Without this, a CR right after a copied run ending in '@' would go out unescaped.
            last_sent_ = bytes[i - 1];
        }
        if (i < length)
            p = escape_into(p, bytes[i++]);
    }
    return p;
}

void ZmodemLink::zm_sendbyte(uint8_t c)
{
    uint8_t escaped[2];
    // The arguments are evaluated before insert runs, so escaped is already filled, and the
    // returned pointer marks whether one or two bytes are added.
    out_.insert(out_.end(), escaped, escape_into(escaped, c));
}

void ZmodemLink::zshhdr(int type, const Header &hdr)
{
    out_.insert(out_.end(), {ZPAD, ZPAD, ZDLE, ZHEX});
    // The CRC covers the binary values of the type and the four header bytes, not their hex
    // digits. With type 0 and an all-zero header it is 0, and the line carries fourteen '0'
    // digits.
    uint16_t crc = crc16_update(0, uint8_t(type));
    zputhex(uint8_t(type));
    for (uint8_t b : hdr) {
        zputhex(b);
        crc = crc16_update(crc, b);
    }
    zputhex(uint8_t(crc >> 8));
    zputhex(uint8_t(crc));
    out_.push_back(CR);
    out_.push_back(LF);
    if (type != ZFIN && type != ZACK)
        out_.push_back(XON);     // releases a sender stopped by a stray XOFF
    // zsdata picks its check from this flag, so subpackets after a hex header carry the 16-bit CRC
    // even when crc32_wanted is set.
    crc32_in_use = false;
    flush();
}

void ZmodemLink::zsbhdr(int type, const Header &hdr)
{
    out_.push_back(ZPAD);
    out_.push_back(ZDLE);
    // Fixed here for the header and the subpackets that follow it; a later change of crc32_wanted
    // takes effect only with the next binary header.
    crc32_in_use = crc32_wanted;
    if (crc32_in_use) {
        out_.push_back(ZBIN32);
        uint32_t crc = crc32_update(crc32_initial, uint8_t(type));
        zm_sendbyte(uint8_t(type));
        for (uint8_t b : hdr) {
            zm_sendbyte(b);
            crc = crc32_update(crc, b);
        }
        // Complemented and sent low byte first, so that a receiver running its register over these
        // four bytes too ends at crc32_residue.
        crc = ~crc;
        for (int i = 0; i < 4; ++i, crc >>= 8)
            zm_sendbyte(uint8_t(crc));
    } else {
        out_.push_back(ZBIN);
        uint16_t crc = crc16_update(0, uint8_t(type));
        zm_sendbyte(uint8_t(type));
        for (uint8_t b : hdr) {
            zm_sendbyte(b);
            crc = crc16_update(crc, b);
        }
        zm_sendbyte(uint8_t(crc >> 8));
        zm_sendbyte(uint8_t(crc));
    }
    flush();
}

void ZmodemLink::zsdata(const uint8_t *buf, int length, uint8_t frame_end)
{
    // Room for every byte escaped, the frame end, the longest CRC escaped and the XON.
    const size_t start = out_.size();
    // Sized for the worst case and cut back below: 1024 data bytes reserve 2060. The write pointer
    // is taken after the resize, which may move the buffer.
    out_.resize(start + 2 * size_t(length) + 12);
    uint8_t *p = escape_run_into(out_.data() + start, buf, length);
    *p++ = ZDLE;
    *p++ = frame_end;
    if (crc32_in_use) {
        // The frame end byte is part of the CRC but the ZDLE before it is not; zrdata feeds its
        // register the same way.
        uint32_t crc = ~crc32_update(crc32_of(buf, size_t(length)), frame_end);
        for (int i = 0; i < 4; ++i, crc >>= 8)
            p = escape_into(p, uint8_t(crc));
    } else {
        const uint16_t crc = crc16_update(crc16_of(buf, size_t(length)), frame_end);
        p = escape_into(p, uint8_t(crc >> 8));
        p = escape_into(p, uint8_t(crc));
    }
    if (frame_end == ZCRCW)
        *p++ = XON;
    out_.resize(size_t(p - out_.data()));
    flush();
}

// ---- receiving ----

int ZmodemLink::zm_readbyte()
{
    int c;
    for (;;) {
        c = read_raw(rx_timeout);
        if (c < 0 || (c & 0x60))
            return c;
        if (c == ZDLE)
            break;
        // Bare flow control may have been put in by the line itself, since a sender escapes its
        // own. In escape-all mode the same holds for every bare control.
        if (is_flow_control(c) || escape_all)
            continue;
        return c;
    }
    for (;;) {
        c = read_raw(rx_timeout);
        // CAN and ZDLE are the same byte, so the ZDLE just read is the first of the row and four
        // more make GOTCAN: five in all. After a shorter row, the next byte is decoded as if it
        // followed a single ZDLE.
        for (int cans = 1; c == CAN; ++cans) {
            if (cans == 4)
                return GOTCAN;
            c = read_raw(rx_timeout);
        }
        if (c < 0)
            return c;
        switch (c) {
        case ZCRCE: case ZCRCG: case ZCRCQ: case ZCRCW:
            return GOTOR | c;
        case ZRUB0:
            return 0x7F;
        case ZRUB1:
            return 0xFF;
        }
        // Flow control can land between ZDLE and its partner; it is dropped and the loop still
        // waits for the escaped byte.
        if (is_flow_control(c))
            continue;
        if (escape_all && !(c & 0x60))
            continue;
        // A valid escape has bit 6 set and bit 5 clear, and flipping bit 6 restores it: 0x4D
        // becomes CR, 0x0D.
        if ((c & 0x60) == 0x40)
            return c ^ 0x40;
        char text[40];
        std::snprintf(text, sizeof text, "Bad escape sequence %x", c);
        line_.message(text);
        return ERROR;
    }
}

// Drops bit 7, so hex headers survive a line that uses it for parity.
int ZmodemLink::zm_read7()
{
    for (;;) {
        int c = read_raw(rx_timeout);
        if (c < 0)
            return c;
        c &= 0x7F;
        if (c == XON || c == XOFF)
            continue;
        // Tested before the escape-all filter, which would otherwise swallow these three as stray
        // controls.
        if (c == CR || c == LF || c == ZDLE)
            return c;
        if (escape_all && !(c & 0x60))
            continue;
        return c;
    }
}

int ZmodemLink::zgethex()
{
    int c = zm_read7();
    if (c < 0)
        return c;
    int high = hex_digit(c);
    if (high < 0)
        return ERROR;
    c = zm_read7();
    if (c < 0)
        return c;
    int low = hex_digit(c);
    if (low < 0)
        return ERROR;
    return high << 4 | low;
}

int ZmodemLink::decode_binary(Header &hdr, bool crc32)
{
    uint32_t crc = crc32 ? crc32_initial : 0;
    auto feed = [&](uint8_t b) { crc = crc32 ? crc32_update(crc, b) : crc16_update(uint16_t(crc), b); };
    int type = zm_readbyte();
    // Catches negative results as well as frame ends and GOTCAN, none of which fits in a byte.
    if (type & ~0xFF)
        return type;
    feed(uint8_t(type));
    for (uint8_t &b : hdr) {
        int c = zm_readbyte();
        if (c & ~0xFF)
            return c;
        b = uint8_t(c);
        feed(b);
    }
    for (int i = 0; i < (crc32 ? 4 : 2); ++i) {
        int c = zm_readbyte();
        if (c & ~0xFF)
            return c;
        feed(uint8_t(c));
    }
    // hdr has already been overwritten by now, so its contents count only when a type is returned;
    // rx_type is likewise set only past this check.
    if (crc != (crc32 ? crc32_residue : 0)) {
        if (seven_bit_hint)
            line_.message("8 bit transparent path required");
        line_.message("Bad CRC");
        return ERROR;
    }
    peer_speaks_zmodem = true;
    rx_type = type;
    return type;
}

int ZmodemLink::decode_hex(Header &hdr)
{
    int type = zgethex();
    if (type < 0)
        return type;
    uint16_t crc = crc16_update(0, uint8_t(type));
    for (uint8_t &b : hdr) {
        int c = zgethex();
        if (c < 0)
            return c;
        b = uint8_t(c);
        crc = crc16_update(crc, b);
    }
    for (int i = 0; i < 2; ++i) {
        int c = zgethex();
        if (c < 0)
            return c;
        crc = crc16_update(crc, uint8_t(c));
    }
    if (crc != 0) {
        line_.message("Bad CRC");
        return ERROR;
    }
    // Takes the line end so that it is not read as data. An XON after it stays in the input, and a
    // later header hunt passes over it as garbage.
    if (read_raw(1) == CR)
        read_raw(1);               // the LF after it
    peer_speaks_zmodem = true;
    rx_type = type;
    return type;
}

int ZmodemLink::finish_hunt(int result)
{
    // Callers then see one code for a cancel, whether it came inside a header or during the hunt.
    if (result == GOTCAN)
        result = ZCAN;
    switch (result) {
    case ZNAK: case ZCAN: case ERROR: case TIMEOUT: case RCDO: {
        char text[40];
        std::snprintf(text, sizeof text, "Got %s", frame_name(result));
        line_.message(text);
        break;
    }
    }
    return result;
}

int ZmodemLink::zgethdr(Header &hdr)
{
    rx_type = 0;
    rx_kind = 0;
    // Each unexpected byte uses up one unit, so a stream that never holds a header ends in ERROR
    // instead of an endless hunt; a faster line gets a larger allowance.
    long garbage_left = garbage_window + line_speed;
    int cans = 5;
    enum class Step { hunt, pad, cancel, garbage } step = Step::hunt;
    int c = 0;
    for (;;) {
        switch (step) {
        case Step::hunt:
            c = read_raw(rx_timeout);
            if (c == ZPAD || c == (ZPAD | 0x80)) {
                seven_bit_hint = c & 0x80;
                cans = 5;
                step = Step::pad;
            } else if (c == CAN) {
                step = Step::cancel;
            } else if (c < 0) {
                return finish_hunt(c);
            } else {
                step = Step::garbage;
            }
            break;
        case Step::pad:
            do
                c = zm_read7();
            while (c == ZPAD);
            if (c < 0)
                return finish_hunt(c);
            if (c != ZDLE) {
                step = Step::garbage;
                break;
            }
            c = zm_read7();
            if (c == ZBIN || c == ZHEX || c == ZBIN32) {
                rx_kind = uint8_t(c);
                int result = c == ZHEX ? decode_hex(hdr) : decode_binary(hdr, c == ZBIN32);
                // Set even when decoding failed, from whatever hdr then holds, so rx_pos counts
                // only when the result is a frame type.
                rx_pos = header_position(hdr);
                return finish_hunt(result);
            }
            if (c < 0)
                return finish_hunt(c);
            step = c == CAN ? Step::cancel : Step::garbage;
            break;
        case Step::cancel:
            // Each pass counts the CAN that led here and one more read below. Five in a row take
            // cans from 5 to 0 in three passes. A pause keeps the count, while garbage or a ZPAD
            // restores it to 5.
            if (--cans <= 0)
                return finish_hunt(ZCAN);
            c = read_raw(1);
            if (c == CAN) {
                if (--cans <= 0)
                    return finish_hunt(ZCAN);
                step = Step::hunt;
            } else if (c < 0) {
                // Any negative result goes back to the hunt, whose own read then waits the full
                // rx_timeout.
                step = Step::hunt;
            } else if (c == ZCRCW) {
                // With CAN read as ZDLE, this pair is the end of a data subpacket and not a
                // cancel.
                return finish_hunt(ERROR);
            } else {
                step = Step::garbage;
            }
            break;
        case Step::garbage:
            if (--garbage_left <= 0) {
                line_.message("Garbage count exceeded");
                return ERROR;
            }
            cans = 5;
            step = Step::hunt;
            break;
        }
    }
}

int ZmodemLink::zrdata(uint8_t *buf, int length)
{
    // The check follows the kind of the last header zgethdr found, so a header must have been read
    // before its data.
    const bool crc32 = rx_kind == ZBIN32;
    uint32_t crc = crc32 ? crc32_initial : 0;
    auto feed = [&](uint8_t b) { crc = crc32 ? crc32_update(crc, b) : crc16_update(uint16_t(crc), b); };
    int count = 0;
    for (;;) {
        // Most of a subpacket needs no unescaping: it comes straight from what the line has read.
        const int run = line_.take_plain(buf + count, length - count, escape_all ? plain_bytes_escaped : plain_bytes);
        crc = crc32 ? crc32_of(buf + count, size_t(run), crc) : crc16_of(buf + count, size_t(run), uint16_t(crc));
        count += run;
        int c = zm_readbyte();
        if (!(c & ~0xFF)) {
            // A subpacket of exactly length bytes is accepted; only a further data byte is too
            // long, and it is never stored.
            if (count >= length) {
                line_.message("Data subpacket too long");
                return ERROR;
            }
            buf[count++] = uint8_t(c);
            feed(uint8_t(c));
            continue;
        }
        // A special result among the CRC bytes is judged as if it had ended the data.
        for (bool judged = false; !judged;) {
            if (c < GOTCRCE || c > GOTCRCW) {
                if (c == GOTCAN) {
                    line_.message("Sender Canceled");
                    return ZCAN;
                }
                if (c == TIMEOUT) {
                    line_.message("TIMEOUT");
                    return TIMEOUT;
                }
                line_.message("Bad data subpacket");
                return c;
            }
            int frame_end = c;
            // The cast strips the GOTOR flag, leaving the frame end byte as the sender counted it.
            feed(uint8_t(c));
            judged = true;
            for (int i = 0; i < (crc32 ? 4 : 2); ++i) {
                c = zm_readbyte();
                if (c & ~0xFF) {
                    // c keeps the special result, so the next pass judges it: a cancel or timeout
                    // returns, while another frame end starts reading the CRC bytes again.
                    judged = false;
                    break;
                }
                feed(uint8_t(c));
            }
            if (!judged)
                continue;
            if (crc != (crc32 ? crc32_residue : 0)) {
                line_.message("Bad CRC");
                return ERROR;
            }
            // Set only after a good CRC; after any other result buf may hold unchecked bytes and
            // rx_count keeps its earlier value.
            rx_count = count;
            return frame_end;
        }
    }
}

}  // namespace zmodem
