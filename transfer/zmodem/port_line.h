// The frame layer's line over the open serial port: timed reads that keep the window alive and
// unwind on an abort, writes, the message line, the cancel string and the transfer line state.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/window.h"
#include "transfer/dialog_report.h"
#include "transfer/services.h"
#include "transfer/zmodem/frames.h"

namespace zmodem {

// Thrown when the user aborts or the carrier drops; each engine catches it at its entry.
struct Abort {};
// Thrown when the port refuses output (the port layer has said why); the transfer has failed.
struct WriteFailed {};

class PortLine : public ZmodemLine {
public:
    static constexpr int max_chunk = 8192;

    // min_tenths: the shortest wait a read allows; chunk: bytes one poll may take from the port.
    // gather: output is collected up to this many bytes before it goes to the port (0: at once);
    // every read and the cancel string send what was gathered first.
    PortLine(Window dlg, int min_tenths, int chunk, size_t gather = 0)
        : dlg_(dlg), report_(dlg), min_tenths_(min_tenths), chunk_(chunk), gather_(gather) {}

    void write(const uint8_t *bytes, size_t n) override;
    void message(const std::string &text) override;

    void flush_output();
    unsigned pending();                // bytes ready to read, taken or not
    // Whether output went to the port since the last call. Between two writes only a few
    // microseconds of our own work pass, so a streaming sender looks for answers after each.
    bool wrote_since_look() { return std::exchange(wrote_, false); }
    void discard();                    // drops what was taken from the port but not yet read
    void set_chunk(int chunk) { chunk_ = chunk; }
    void check_abort();                // throws Abort when the abort flag is set or the line is gone
    void keep_alive();                 // pumps messages now and then while sending

    void cancel();                     // zm_cancel: ten CANs; reading starts afresh
    void packet_done(long packets) { message_line_.packet_done(report_, packets); }
    void set_packet(long packets) { packets_ = packets; }
    void clear_message() { xfer_message(dlg_, ""); message_line_ = transfer::MessageLine(); }

    Window dialog() const { return dlg_; }

protected:
    int refill(int tenths) override;

private:
    Window dlg_;
    transfer::DialogReport report_;
    int min_tenths_;
    int chunk_;
    size_t gather_;
    std::vector<uint8_t> out_;
    bool wrote_ = false;
    uint8_t buf_[max_chunk];
    uint32_t last_pump_ = 0;
    long packets_ = 0;
    transfer::MessageLine message_line_;
};

// zm_linemode: n = 1, 2 or 3 puts the port into its transfer state (8 bits, no parity, one stop
// bit, no XON/XOFF, NUL kept) after discarding input and draining output; 0 restores it.
class LineMode {
public:
    void zm_linemode(int n, PortLine &line);
    long line_speed() const { return speed_; }
    // What the line can carry, for the limits that depend on it: a serial port's set speed; a
    // pty or TCP line is not held to any speed and brings what the fastest port would.
    long line_capacity() const;

private:
    bool saved_ = false;
    uint8_t byte_size_ = 8, parity_ = 0, stop_bits_ = 0;
    int16_t bits_ = 8, parity_setting_ = 0, stop_setting_ = 0;
    long speed_ = 0;
};

}  // namespace zmodem
