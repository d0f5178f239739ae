// What both XMODEM and YMODEM do on the line: timed reads, purge-and-send, whole blocks out,
// and the message line with its error count.
#pragma once

#include <cstdint>
#include <span>

#include "transfer/line.h"
#include "transfer/report.h"

namespace xymodem {

// The state every transfer keeps: its line, its report, its message line and counts.
struct Session {
    Session(transfer::Line &l, transfer::Report &r, bool count_errors) : line(l), report(r), counts_errors(count_errors) {}
    transfer::Line &line;
    transfer::Report &report;
    bool counts_errors = false;   // XMODEM: every message is also an error
    int errors = 0;
    long good_blocks = 0;
    transfer::MessageLine message_line;

    // One byte within `seconds`; -1 on time-out or when the transfer is being aborted.
    int get_byte(int seconds);
    // Up to `n` bytes, each within `seconds` of the one before; how many arrived.
    int get_bytes(uint8_t *into, int n, int seconds);
    // Drops whatever arrives until the line is quiet, then sends `byte`.
    void purge_send(uint8_t byte);
    void send_byte(uint8_t byte);
    // False when the line refused them (it has said why).
    bool send_bytes(std::span<const uint8_t> bytes);

    void message(const char *format, long a = 0, long b = 0);
    void show(const char *text) { message_line.show(report, text, good_blocks); }
    // A block went through: byte count, bar, and the message line cleared after six more.
    void block_done(long bytes, long size);
    void start_file() { last_percent_ = -1; good_blocks = 0; message_line = transfer::MessageLine(); }
private:
    int last_percent_ = -1;
};

}  // namespace xymodem
