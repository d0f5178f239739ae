// Timed reads, purge-and-send, block output and the message line of the XMODEM/YMODEM engines.
#include "transfer/xymodem/line.h"

#include <algorithm>
#include <cstdio>
#include "platform/clock.h"
#include "serial/port.h"

namespace xymodem {

uint32_t second_ms = 1000;

namespace {
constexpr uint32_t carrier_grace_ms = 200;
}

int get_byte(int seconds)
{
    uint8_t b;
    return get_bytes(&b, 1, seconds) == 1 ? b : -1;
}

int get_bytes(uint8_t *into, int n, int seconds)
{
    int got = 0;
    uint32_t deadline = get_tick_count() + uint32_t(seconds) * second_ms;
    while (got < n) {
        int r = comm_read(into + got, n - got);
        if (r > 0) {
            got += r;
            deadline = get_tick_count() + uint32_t(seconds) * second_ms;
            continue;
        }
        if (xfer_aborted == -1 && int32_t(deadline - get_tick_count()) > int32_t(carrier_grace_ms)) {
            // The far end's last bytes can arrive just after its carrier went: look a little longer.
            deadline = get_tick_count() + carrier_grace_ms;
        } else if (xfer_aborted > 0 || int32_t(get_tick_count() - deadline) >= 0) {
            break;
        }
        xfer_pump();
    }
    return got;
}

void purge_send(uint8_t byte)
{
    // The rest of a damaged block may still be on its way: wait for a quiet line, within limits.
    const uint32_t quiet_ms = second_ms / 10, limit = get_tick_count() + second_ms;
    uint32_t quiet_until = get_tick_count() + quiet_ms;
    uint8_t sink[256];
    while (!xfer_aborted && int32_t(get_tick_count() - quiet_until) < 0 && int32_t(get_tick_count() - limit) < 0) {
        if (comm_read(sink, sizeof sink) > 0)
            quiet_until = get_tick_count() + quiet_ms;
        else
            xfer_pump();
    }
    put_port(byte);
}

void send_byte(uint8_t byte) { put_port(byte); }

bool send_bytes(std::span<const uint8_t> bytes)
{
    const bool written = port_write(bytes.data(), int(bytes.size())) != 0;
    xfer_pump_busy();            // a reply, if one is due, is waited for by the reader
    return written;
}

void Session::message(const char *format, long a, long b)
{
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    line.show(report, text, good_blocks);
    if (counts_errors)
        ++errors;
}

void Session::block_done(long bytes, long size)
{
    xfer_show_count(dialog, bytes);
    if (size > 0) {
        int percent = int(std::min<long>(bytes * 100 / size, 100));
        if (percent != last_percent_) {
            xfer_progress(dialog, bytes, size);
            last_percent_ = percent;
        }
    }
    line.packet_done(report, good_blocks);
}

Window Session::owner() const { return dialog ? dialog : active_window(); }

}  // namespace xymodem
