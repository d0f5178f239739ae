// pump_wait and the elapsed-time clock of the transfer dialogs.
#include "runtime/wait.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/dialog.h"

// Provides a wait that keeps messages moving and the clock that transfer dialogs display.
// pump_wait alternates between dispatching a message and sleeping until its deadline. The clock
// needs clock_start first, which sets the time that show_elapsed counts from and the second that
// clock_tick compares with.
void pump_wait(int16_t n)
{
    if (n <= 0)
        return;
    uint32_t end = get_tick_count() + uint32_t(n) * 250;
    for (;;) {
        // The signed difference stays right when the tick count wraps: end = 4 and a count of
        // 0xFFFFFFFE leave 6 ms.
        int32_t left = int32_t(end - get_tick_count());
        if (left <= 0)
            return;
        Message m;
        if (peek_message(m))
            dispatch_message(m);
        else
            wait_for_activity(left);    // wakes for messages and the line, never spins
    }
}

namespace {
TimeOfDay clock_start_time{};
TimeOfDay clock_last_time{};

long seconds_of(const TimeOfDay &t) { return t.hour * 3600L + t.minute * 60L + t.second; }
}

long elapsed_seconds(const TimeOfDay &start, const TimeOfDay &now)
{
    long elapsed = seconds_of(now) - seconds_of(start);
    // From 23:59:50 to 00:00:05 the difference is 5 - 86390 = -86385, and adding 86400 gives 15.
    // Whole days are not counted.
    if (elapsed < 0)
        elapsed += 24 * 3600L;          // the clock passed midnight
    return elapsed;
}

void clock_start()
{
    clock_start_time = time_of_day();
    clock_last_time = clock_start_time;
}

int clock_tick()
{
    TimeOfDay now = time_of_day();
    // A gap of several seconds still yields a single 1, so callers cannot count seconds by adding
    // up the results.
    if (now.hour == clock_last_time.hour && now.minute == clock_last_time.minute && now.second == clock_last_time.second)
        return 0;
    clock_last_time = now;
    return 1;
}

void show_elapsed(Window dlg, int control)
{
    long e = elapsed_seconds(clock_start_time, time_of_day());
    char text[16];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", e / 3600, (e % 3600) / 60, e % 60);
    if (is_window_visible(dlg))
        set_dlg_item_text(dlg, control, text);
}
