// One byte stream to the far end: a serial port, a pseudo-terminal, a TCP connection,
// the virtual modem or an in-memory loopback.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct LineSettings {
    long baud = 2400;
    int bits = 8;
    int parity = 0;            // 0 none, 1 odd, 2 even, 4 space (3 mark)
    int stop = 0;              // 0 one stop bit, 2 two
    bool rts_cts = false;      // hardware flow control
    bool xon_xoff = false;     // software flow control
};

class CommDevice {
public:
    virtual ~CommDevice() = default;
    virtual int read(std::span<uint8_t> into) = 0;          // what is there now: 0 none, -1 line lost
    virtual int write(std::span<const uint8_t> bytes) = 0;  // bytes accepted now (may be fewer), -1 line lost
    virtual bool carrier() const = 0;
    virtual void set_dtr(bool on) = 0;
    virtual void set_rts(bool on) = 0;
    virtual void set_break(bool on) = 0;
    virtual bool configure(const LineSettings &line) = 0;
    virtual void discard_input() = 0;
    virtual int poll_fd() const = 0;                        // readable when data arrives; -1 none
    // A real serial port, whose speed paces reception (pty, tcp and loopback lines are not).
    virtual bool is_serial_port() const { return false; }
    // A network connection, which delivers every byte intact (TCP).
    virtual bool is_network() const { return false; }
    // Tells the far end the size of the screen (a pty's window size, telnet's NAWS); most lines ignore it.
    virtual void set_window_size(int /*rows*/, int /*columns*/) {}
    // The emulation in use ("VT220", "VT100", "VT52"), for lines that tell the far end (telnet).
    virtual void set_terminal_type(const std::string & /*name*/) {}
};

// Opens what `spec` names: a device path, "pty:COMMAND", "tcp:HOST:PORT", "telnet:HOST[:PORT]",
// "rfc2217:HOST:PORT", "modem:BOOK" or "loop:".
// On failure returns nullptr and sets `error` to a negative driver code
// (-1 bad name, -2 in use by another program, -3 no permission, -4 cannot start, -5 no such device).
std::unique_ptr<CommDevice> open_comm_device(const std::string &spec, int &error);
// Why the last open_comm_device failed, in words ("" when there is nothing to add to the code).
const std::string &comm_open_failure();

// Sleeps until `fd` is readable (with `want_read`) or writable (with `want_write`) or `ms`
// milliseconds pass; fd < 0 just sleeps.
void wait_comm_device(int fd, bool want_read, bool want_write, int ms);

// An in-memory line for tests: what the program writes is kept for the test, and the test
// can put bytes on the line for the program to read.
class LoopbackDevice : public CommDevice {
public:
    std::string sent;            // everything written so far
    std::string incoming;        // waiting to be read
    bool carrier_on = true, dtr = true, rts = true, in_break = false;
    int accept_limit = -1;       // > = 0: accept at most this many bytes per write
    LineSettings line;
    int read(std::span<uint8_t> into) override;
    int write(std::span<const uint8_t> bytes) override;
    bool carrier() const override { return carrier_on; }
    void set_dtr(bool on) override { dtr = on; }
    void set_rts(bool on) override { rts = on; }
    void set_break(bool on) override { in_break = on; }
    bool configure(const LineSettings &l) override { line = l; return true; }
    void discard_input() override { incoming.clear(); }
    int poll_fd() const override { return -1; }
};
