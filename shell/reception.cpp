// Reception on every tick of the poll timer: the line's bytes into the emulator, with the
// B-Plus watch for ENQ and DLE 'B' while that mode is on.
#include "platform/clock.h"
#include "resources/ids.h"
#include "runtime/log_file.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "shell/drawer.h"
#include "shell/input.h"
#include "shell/view.h"
#include "terminal/parser.h"
#include "transfer/bplus/bplus.h"
#include "transfer/services.h"
#include "transfer/zmodem/autostart.h"

bool bplus_mode = false;
bool dle_seen = false;

namespace {

constexpr uint8_t ENQ = 0x05;
constexpr uint8_t DLE = 0x10;
// Serial lines at 9600 baud and below are read up to 1024 bytes a tick; fast lines in large
// chunks, parsed between frames.
constexpr int slow_read_size = 1024;
constexpr int reception_size = 64 * 1024;
uint8_t reception_buffer[reception_size];
zmodem::StartDetector zmodem_start;
bool tick_queued = false;   // by a wake or the chain of a fast line; cleared as the tick runs

// Fast connections are read while they have data, within this time budget a tick (about one
// display refresh, so that a flood shows at least 30 frames a second and the window stays
// responsive); serial lines at 9600 baud and below keep one batch a tick.
constexpr uint32_t fast_budget_ms = 16;
// A flood's writer refills a pty a moment after a read empties it; the batch waits that long
// before it ends, rather than leave the line to the next tick.
constexpr int refill_wait_ms = 1;

bool fast_line()
{
    return comm_is_fast(comm_id);
}

void queue_tick(Window w)
{
    if (tick_queued)
        return;
    tick_queued = true;
    post_message(w, Msg::timer, poll_timer);
}

// A host's sz or rz starting: open the matching ZMODEM dialog as if chosen from the menu.
void autostart_check(Window w, const uint8_t *bytes, int n)
{
    if (!settings.autostart)
        return;
    auto start = zmodem_start.scan(bytes, size_t(n));
    if (start == zmodem::StartDetector::Start::none)
        return;
    zmodem_start.reset();
    post_message(w, Msg::command, start == zmodem::StartDetector::Start::download ? menu_zmodem_receive : menu_zmodem_send);
}

// The bytes B-Plus leaves to the terminal: the emulator's, and the ZMODEM start watch's as in
// ordinary reception.
void pass_on(Window w, int &k)
{
    emulator_feed(reception_buffer, k);
    autostart_check(w, reception_buffer, k);
    k = 0;
}

void bplus_reception(Window w, unsigned n)
{
    int k = 0;
    for (unsigned i = 0; i < n; ++i) {
        uint8_t c;
        if (comm_read(&c, 1) != 1)
            break;
        if (c == ENQ) {
            pass_on(w, k);
            log_write(&c, 1);
            bp_enq_reply();
            dle_seen = false;
        } else if (c == DLE) {
            pass_on(w, k);              // logs what came before the DLE, keeping the order
            log_write(&c, 1);
            dle_seen = !dle_seen;
        } else if (c == 'B' && dle_seen) {
            pass_on(w, k);
            log_write(&c, 1);
            poll_stop(w);
            remove_timer_messages(w);
            xfer_protocol = Protocol::bplus;
            xfer_aborted = 0;           // an abort left from an earlier operation is not this one's
            xfer_line_prepare();
            bp_host_command(w, bp_interface());
            xfer_line_restore();
            poll_restart(w);
            dle_seen = false;
            return;                     // what is still queued waits for the next tick
        } else {
            if (k == reception_size)
                pass_on(w, k);
            reception_buffer[k++] = c;
            dle_seen = false;
        }
    }
    pass_on(w, k);
}

}  // namespace

void reception_wake()
{
    if (poll_running())
        queue_tick(main_window);
}

void reception_tick(Window w)
{
    tick_queued = false;
    unsigned pending = open_port ? comm_pending() : 0;
    if (pending == 0 || screen_is_held() || viewing_scrollback()) {
        window_drawer().frame();   // what an earlier batch left for a later frame
        return;
    }
    if (bplus_mode) {
        bplus_reception(w, pending);
        return;
    }
    // Fast connections keep reading while data is there, within a budget that keeps the window
    // alive; a read that finds nothing after the refill wait ends the batch.
    uint32_t budget_end = get_tick_count() + fast_budget_ms;
    window_drawer().begin_batch();
    do {
        int n = comm_read_chunk(reception_buffer, fast_line() ? reception_size : slow_read_size);
        if (n == 0 && fast_line()) {
            comm_wait(comm_id, refill_wait_ms);
            n = comm_read_chunk(reception_buffer, reception_size);
        }
        if (n <= 0)
            break;
        emulator_feed(reception_buffer, n);
        autostart_check(w, reception_buffer, n);
    } while (fast_line() && int32_t(budget_end - get_tick_count()) > 0);
    // A fast line's frame waits for the display refresh: a look that finds nothing draws it.
    window_drawer().end_batch(!fast_line());
    // A fast line is looked at again as soon as the messages queued meanwhile are handled, not
    // a whole tick later: waiting for the timer left the line idle most of the time. The next
    // look that finds nothing ends the chain. Painting waits for an empty queue, which the
    // chain never leaves, so what waits to be painted is painted now.
    if (fast_line()) {
        update_window(w);
        queue_tick(w);
    }
}
