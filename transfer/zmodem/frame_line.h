// The frame layer's line over a transfer line: timed reads that keep the window alive and unwind
// on an abort, gathered writes, the message line, the cancel string and the line's transfer state.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "transfer/line.h"
#include "transfer/report.h"
#include "transfer/zmodem/frames.h"

namespace zmodem {

// Thrown when the user aborts or the carrier drops; each engine catches it at its entry.
struct Abort {};
// Thrown when the line refuses output (the line has said why); the transfer has failed.
struct WriteFailed {};

class FrameLine : public ZmodemLine {
public:
    static constexpr int max_chunk = 8192;

    // min_tenths: the shortest wait a read allows; chunk: bytes one poll may take from the line.
    // gather: output is collected up to this many bytes before it goes to the line (0: at once);
    // every read and the cancel string send what was gathered first.
    FrameLine(transfer::Line &line, transfer::Report &report, int min_tenths, int chunk, size_t gather = 0)
        : line_(line), report_(report), min_tenths_(min_tenths), chunk_(chunk), gather_(gather) {}

    void write(const uint8_t *bytes, size_t n) override;
    void message(const std::string &text) override;

    void flush_output();
    unsigned pending();                // bytes ready to read: those taken, or else those waiting now
    // Whether output went to the line since the last call. Between two writes only a few
    // microseconds of our own work pass, so a streaming sender looks for answers after each.
    bool wrote_since_look() { return std::exchange(wrote_, false); }
    void discard();                    // drops what was taken from the line but not yet read
    void set_chunk(int chunk) { chunk_ = chunk; }
    void check_abort();                // throws Abort when the line says so or the far end hung up
    // The carrier dropped, or the far end closed the line (a pty's program ended, a TCP peer left).
    bool carrier_lost() const { return line_.aborted() == -1 || (line_.aborted() == 0 && line_.hung_up()); }
    void keep_alive();                 // pumps messages now and then while sending

    void cancel();                     // zm_cancel: ten CANs; reading starts afresh
    // The transfer state on or off, with what was gathered sent first and what was taken dropped.
    void transfer_state(bool on);
    void packet_done(long packets) { message_line_.packet_done(report_, packets); }
    void set_packet(long packets) { packets_ = packets; }
    // A file begins (the report clears the message line with it).
    void file_started(const char *name, long size)
    {
        report_.file_started(name, size);
        message_line_ = transfer::MessageLine();
    }

    transfer::Line &line() { return line_; }

protected:
    int refill(int tenths) override;

private:
    int take(); // reads what is waiting into the buffer; how many

    transfer::Line &line_;
    transfer::Report &report_;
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

}  // namespace zmodem
