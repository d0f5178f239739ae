// Kermit packets over the line: sending with padding, timed reading with resynchronisation.
#pragma once

#include <cstdint>
#include "transfer/kermit/packets.h"
#include "transfer/line.h"

namespace kermit {

using transfer::Line;

// A received packet: its data copied into the data buffer and terminated with NUL.
struct Received {
    uint8_t type = 0;                // 0: nothing in time, a bad packet, or an abort
    bool damaged = false;            // with type 0: a packet arrived but failed its checks
    int seq = 0;
    int len = 0;
    uint8_t data[data_buffer_size + 1];
};

class PacketLink {
public:
    PacketLink(Line &line, Params &p) : line_(line), p_(p) {}
    void send(uint8_t type, int seq, const uint8_t *data, int len);
    void send(uint8_t type, int seq, const uint8_t *data, int len, int check_type);
    // Waits up to the timeout for one packet, or with `wait` false takes only what has
    // arrived; the type, or 0. A packet partly arrived is kept for the next read.
    uint8_t read(Received &r, bool wait = true);
    void flush();                    // drops what has arrived, here and in the port
    Line &line() { return line_; }
private:
    Line &line_;
    Params &p_;
    PacketCollector collector_;
    uint8_t out_[send_buffer_size];
    uint8_t in_[16384];              // read ahead of the packet being collected
    int in_at_ = 0, in_end_ = 0;
};

}  // namespace kermit
