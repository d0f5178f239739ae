// Timed reads, purge-and-send, block output and the message line of the XMODEM/YMODEM engines.
#include "transfer/xymodem/session.h"

#include <algorithm>
#include <cstdio>

namespace xymodem {

namespace {
constexpr uint32_t second_ms = 1000;
constexpr uint32_t carrier_grace_ms = 200;
}

int Session::get_byte(int seconds)
{
    uint8_t b;
    return get_bytes(&b, 1, seconds) == 1 ? b : -1;
}

int Session::get_bytes(uint8_t *into, int n, int seconds)
{
    int got = 0;
    uint32_t deadline = line.now_ms() + uint32_t(seconds) * second_ms;
    while (got < n) {
        int r = line.read(into + got, n - got);
        if (r > 0) {
            got += r;
            deadline = line.now_ms() + uint32_t(seconds) * second_ms;
            continue;
        }
        const int aborted = line.aborted();
        if (aborted == -1 && int32_t(deadline - line.now_ms()) > int32_t(carrier_grace_ms)) {
            // The far end's last bytes can arrive just after its carrier went: look a little longer.
            deadline = line.now_ms() + carrier_grace_ms;
        } else if (aborted > 0 || int32_t(line.now_ms() - deadline) >= 0) {
            break;
        }
        line.pump();
    }
    return got;
}

void Session::purge_send(uint8_t byte)
{
    // The rest of a damaged block may still be on its way: wait for a quiet line, within limits.
    const uint32_t quiet_ms = second_ms / 10, limit = line.now_ms() + second_ms;
    uint32_t quiet_until = line.now_ms() + quiet_ms;
    uint8_t sink[256];
    while (!line.aborted() && int32_t(line.now_ms() - quiet_until) < 0 && int32_t(line.now_ms() - limit) < 0) {
        if (line.read(sink, sizeof sink) > 0)
            quiet_until = line.now_ms() + quiet_ms;
        else
            line.pump();
    }
    send_byte(byte);
}

void Session::send_byte(uint8_t byte) { line.write(&byte, 1); }

bool Session::send_bytes(std::span<const uint8_t> bytes)
{
    line.write(bytes.data(), int(bytes.size()));
    const bool written = !line.write_failed();
    line.keep_alive();            // a reply, if one is due, is waited for by the reader
    return written;
}

void Session::message(const char *format, long a, long b)
{
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    show(text);
    if (counts_errors)
        ++errors;
}

void Session::block_done(long bytes, long size)
{
    // The bar is redrawn only when its percentage changes; the count every block.
    int percent = size > 0 ? int(std::min<long>(bytes * 100 / size, 100)) : last_percent_;
    report.progress(bytes, percent != last_percent_ ? size : 0);
    last_percent_ = percent;
    message_line.packet_done(report, good_blocks);
}

}  // namespace xymodem
