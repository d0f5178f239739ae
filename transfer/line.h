// The line every transfer engine reads and writes, and the program around it as an engine sees it.
#pragma once

#include <cstdint>

namespace transfer {

// What a pty or a network line, held to no speed, counts as: the fastest serial port.
constexpr long unpaced_line_bps = 921600;

// The comm-driver line runs the engines on the open port with the transfer services; tests use a
// scripted far end with a clock of their own.
class Line {
public:
    virtual ~Line() = default;
    virtual void write(const uint8_t *bytes, int n) = 0;
    virtual int read(uint8_t *into, int n) = 0;      // what has arrived, 0 none
    virtual void pump() = 0;                         // keeps the window alive; waits briefly when idle
    virtual void keep_alive() {}                     // keeps the window alive without waiting
    virtual bool reliable() const { return false; }  // a network connection, which loses nothing
    virtual int aborted() const = 0;                 // 0 go on, 1 user abort, -1 carrier lost
    virtual uint32_t now_ms() const = 0;
    virtual void flush_input() = 0;
    virtual void wait_quarters(int n) = 0;           // waits n quarter seconds, window alive
    virtual bool write_failed() const { return false; }   // the last write was refused (the line said why)
    // Bits per second the line can carry: a serial port's set speed, else unpaced_line_bps.
    virtual long capacity() const { return unpaced_line_bps; }
    // On: 8 bits, no parity, one stop bit, no XON/XOFF, NULs kept, after input is discarded and
    // output has drained; off: the line as it was.
    virtual void set_transfer_state(bool) {}
    virtual void send_break() {}
    virtual int pending() const { return 0; }        // bytes arrived and not yet read
    virtual bool hung_up() const { return false; }   // the far end closed the line (pty, TCP)
};

}  // namespace transfer
