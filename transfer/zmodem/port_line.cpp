// The frame layer's line over the open serial port, and the port's transfer state.
#include "transfer/zmodem/port_line.h"

#include <algorithm>

#include "config/settings.h"
#include "platform/clock.h"
#include "serial/line_speed.h"
#include "serial/port.h"

namespace zmodem {

namespace {
constexpr uint32_t pump_interval_ms = 50;     // keeps the dialog responsive while output streams
constexpr uint32_t drain_limit_ms = 10000;    // a line that never drains does not hang the transfer
constexpr long unpaced_line_bps = 921600;
}

int PortLine::refill(int tenths)
{
    flush_output();
    tenths = std::max(tenths, min_tenths_);
    const uint32_t start = get_tick_count();
    const uint32_t limit = uint32_t(tenths) * 100;
    in_ = buf_;
    for (;;) {
        in_len_ = in_pos_ = 0;
        if (comm_pending() > 0)
            in_len_ = std::max(0, comm_read(buf_, chunk_));
        if (in_len_ > 0) {
            // Bytes that arrived before the carrier dropped are still taken; a user abort is not put off.
            if (xfer_aborted == 1)
                throw Abort{};
            keep_alive();
            return buf_[in_pos_++];
        }
        check_abort();
        xfer_pump();                 // nothing there: it also waits briefly for the line
        last_pump_ = get_tick_count();
        if (get_tick_count() - start >= limit)
            return TIMEOUT;
    }
}

void PortLine::write(const uint8_t *bytes, size_t n)
{
    out_.insert(out_.end(), bytes, bytes + n);
    if (out_.size() >= gather_)
        flush_output();
    keep_alive();
}

void PortLine::flush_output()
{
    if (out_.empty())
        return;
    bool written = port_write(out_.data(), int(out_.size()));
    out_.clear();
    wrote_ = true;
    if (!written) {
        xfer_pump();                 // a line that went away is reported as such
        check_abort();
        throw WriteFailed{};
    }
}

void PortLine::keep_alive()
{
    if (get_tick_count() - last_pump_ < pump_interval_ms)
        return;
    xfer_pump_busy();
    last_pump_ = get_tick_count();
}

void PortLine::message(const std::string &text)
{
    message_line_.show(report_, text.c_str(), packets_);
}

unsigned PortLine::pending()
{
    return unsigned(in_len_ - in_pos_) + comm_pending();
}

void PortLine::discard()
{
    in_len_ = in_pos_ = 0;
}

void PortLine::check_abort()
{
    // A line that hung up (a pty or TCP peer gone) brings nothing more: as a dropped carrier,
    // whether or not there was a carrier to watch.
    if (xfer_aborted == 0 && comm_lost(comm_id))
        xfer_aborted = -1;
    if (xfer_aborted != 0)
        throw Abort{};
}

void PortLine::cancel()
{
    out_.clear();                    // what was not sent yet no longer matters
    port_str("\x18\x18\x18\x18\x18\x18\x18\x18\x18\x18");
    discard();
}

long LineMode::line_capacity() const
{
    return comm_is_serial_port(comm_id) ? speed_ : unpaced_line_bps;
}

void LineMode::zm_linemode(int n, PortLine &line)
{
    if (n == 0 && !saved_)
        return;
    if (n != 0 && !saved_) {
        speed_ = ::line_speed(settings.baud);
        get_comm_state(comm_id, port_dcb);
        byte_size_ = port_dcb.byte_size;
        parity_ = port_dcb.parity;
        stop_bits_ = port_dcb.stop_bits;
        bits_ = settings.bits;
        parity_setting_ = settings.parity;
        stop_setting_ = settings.stop;
        saved_ = true;
    }
    line.flush_output();
    flush_comm(comm_id, CommQueue::receive);
    line.discard();
    ComStat stat;
    const uint32_t start = get_tick_count();
    for (;;) {
        get_comm_error(comm_id, &stat);
        if (stat.out_queue == 0 || get_tick_count() - start >= drain_limit_ms)
            break;
        comm_wait(comm_id, 10);
    }

    get_comm_state(comm_id, port_dcb);
    if (n != 0) {
        port_dcb.byte_size = 8;
        port_dcb.parity = 0;
        port_dcb.stop_bits = 0;
        port_dcb.f_out_x = false;
        port_dcb.f_in_x = false;
        port_dcb.f_null = false;
        settings.bits = 8;
        settings.parity = 0;
        settings.stop = 0;
    } else {
        port_dcb.byte_size = byte_size_;
        port_dcb.parity = parity_;
        port_dcb.stop_bits = stop_bits_;
        port_dcb.f_null = true;
        port_dcb.f_out_x = settings.flow == 0;
        settings.bits = bits_;
        settings.parity = parity_setting_;
        settings.stop = stop_setting_;
        saved_ = false;
    }
    set_comm_state(comm_id, port_dcb);
}

}  // namespace zmodem
