// The host's side of the B-Plus line, written from the host's point of view: its own framing,
// a reader of the terminal's packets and acknowledgements, and windowed sending.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/comm.h"

namespace bphost {

constexpr uint8_t ETX = 0x03, ENQ = 0x05, DLE = 0x10, NAK = 0x15;

struct Event {
    enum Kind { timeout, lost, ack, nak, enq, packet, bad_packet, plus_reply };
    Event(Kind k = timeout, int d = 0) : kind(k), digit(d) {}
    Kind kind;
    int digit;                  // ack: the digit; packet: its number
    std::string data;           // packet: the data bytes, unquoted
};

class HostLink {
public:
    explicit HostLink(std::unique_ptr<CommDevice> line) : line_(std::move(line)) {}

    int check_method = 0;       // 0 checksum, 1 CRC
    int window = 0;             // packets the host may have unacknowledged beyond one
    int sequence = 0;           // last number the host sent or took
    bool quote_high = false;    // quote 0x80-0x9F controls too (after the exchange)
    int corrupt_next = 0;       // damage the check of this many next packets
    std::string log;            // what happened, for the summary

    Event last_packet;          // the terminal's packet that interrupted sending

    void raw(const std::string &bytes);
    void send_ack() { raw(std::string{char(DLE), char('0' + sequence)}); }
    // A new packet through the window; waits while more than `window` others are unacknowledged.
    // False when the terminal stopped answering or sent a packet instead (kept in last_packet).
    bool send(const std::string &data);
    // Waits until every packet is acknowledged.
    bool drain() { return wait_until(0); }
    Event next(int seconds);
    // Plain text from the terminal up to a CR (a pty in canonical mode makes it LF), not included;
    // what came so far on a time-out.
    std::string text_line(int seconds, bool &complete);
    // The next packet from the terminal, answering ENQs and repeats, NAKing damaged ones.
    Event next_packet(int seconds, bool acknowledge);
    bool lost() const { return lost_; }
    // The terminal answered with a packet of its own, which stands for the acknowledgement.
    void forget_unacked() { unacked_.clear(); }

private:
    void frame(int number, const std::string &data, bool damage);
    int byte(int ms);
    Event next_ms(int ms);
    void recover();
    void release(int digit);
    bool wait_until(size_t most_unacked);
    std::unique_ptr<CommDevice> line_;
    std::deque<std::pair<int, std::string>> unacked_;
    bool lost_ = false;
};

}  // namespace bphost
