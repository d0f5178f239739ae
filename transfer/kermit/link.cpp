// Sending and timed reading of Kermit packets.
#include "transfer/kermit/link.h"

#include <cstring>

namespace kermit {

void PacketLink::send(uint8_t type, int seq, const uint8_t *data, int len)
{
    send(type, seq, data, len, p_.check_in_use);
}

void PacketLink::send(uint8_t type, int seq, const uint8_t *data, int len, int check_type)
{
    if (p_.pad_count > 0) {
        uint8_t pads[94];
        const int n = p_.pad_count < 94 ? p_.pad_count : 94;
        std::memset(pads, p_.pad_char, size_t(n));
        line_.write(pads, n);
    }
    // One write per packet: the port takes it whole, and the window is pumped once after it.
    // With packets in flight the next one follows at once.
    line_.write(out_, build_packet(p_, check_type, type, seq, data, len, out_));
    if (p_.window > 1 || p_.streaming)
        line_.keep_alive();
    else
        line_.pump();
}

uint8_t PacketLink::read(Received &r, bool wait)
{
    r.type = 0;
    r.damaged = false;
    const uint32_t start = line_.now_ms();
    const uint32_t limit = uint32_t(p_.timeout) * 1000;
    for (;;) {
        if (line_.aborted())
            return 0;
        if (in_at_ == in_end_) {
            if (wait && line_.now_ms() - start >= limit)
                return 0;
            in_at_ = 0;
            in_end_ = line_.read(in_, int(sizeof in_));
            if (in_end_ <= 0) {
                in_end_ = 0;
                if (!wait)
                    return 0;
                line_.pump();
                continue;
            }
        }
        while (in_at_ < in_end_) {
            uint8_t c = in_[in_at_++];
            if (p_.parity)
                c &= 0x7F;                  // a 7-bit line: the eighth bit is parity, not data
            switch (collector_.feed(c, p_.eol)) {
            case PacketCollector::Fed::more:
                continue;
            case PacketCollector::Fed::overflow:
                r.damaged = true;
                return 0;
            case PacketCollector::Fed::packet: {
                Packet pk;
                if (!parse_packet(collector_.body(), collector_.size(), p_, pk)) {
                    r.damaged = true;
                    return 0;
                }
                r.type = pk.type;
                r.seq = pk.seq;
                r.len = pk.len;
                if (pk.len > 0)
                    std::memcpy(r.data, pk.data, size_t(pk.len));
                r.data[pk.len] = 0;
                return r.type;
            }
            }
        }
    }
}

void PacketLink::flush()
{
    in_at_ = in_end_ = 0;
    collector_.reset();
    line_.flush_input();
}

}  // namespace kermit
