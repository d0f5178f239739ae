// What both XMODEM and YMODEM do on the line: timed reads, purge-and-send, whole blocks out,
// and the message line with its error count.
#pragma once

#include <cstdint>
#include <span>
#include "platform/window.h"
#include "transfer/dialog_report.h"
#include "transfer/services.h"

namespace xymodem {

// Length of one second of the engines' time-outs; tests shorten it.
extern uint32_t second_ms;

// One byte within `seconds`; -1 on time-out or when the transfer is being aborted.
int get_byte(int seconds);
// Up to `n` bytes, each within `seconds` of the one before; how many arrived.
int get_bytes(uint8_t *into, int n, int seconds);
// Drops whatever arrives until the line is quiet, then sends `byte`.
void purge_send(uint8_t byte);
void send_byte(uint8_t byte);
// False when the line refused them (the port layer has said why).
bool send_bytes(std::span<const uint8_t> bytes);

// The state every transfer keeps for its dialog.
struct Session {
    Session(Window dlg, bool count_errors) : dialog(dlg), report(dlg), counts_errors(count_errors) {}
    Window dialog = no_window;
    transfer::DialogReport report;
    bool counts_errors = false;   // XMODEM: every message is also an error
    int errors = 0;
    long good_blocks = 0;
    transfer::MessageLine line;

    void message(const char *format, long a = 0, long b = 0);
    // A block went through: byte count, bar, and the message line cleared after six more.
    void block_done(long bytes, long size);
    Window owner() const;         // for message boxes
private:
    int last_percent_ = -1;
public:
    void start_file() { last_percent_ = -1; good_blocks = 0; line = transfer::MessageLine(); }
};

}  // namespace xymodem
