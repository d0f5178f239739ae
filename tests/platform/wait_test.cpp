// pump_wait timing and the elapsed-time arithmetic.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "runtime/wait.h"

namespace {
int timer_messages = 0;
long proc(Window, Msg m, uintptr_t, intptr_t)
{
    if (m == Msg::timer)
        ++timer_messages;
    return 0;
}
}

TEST(PumpWait, ZeroReturnsAtOnceAndFourWaitsASecondDeliveringTimers)
{
    headless::reset();
    uint32_t t0 = get_tick_count();
    pump_wait(0);
    pump_wait(-3);
    EXPECT_LT(get_tick_count() - t0, 100u);

    timer_messages = 0;
    Window w = create_main_window("t", proc, 0, 0, 10, 10);
    set_timer(w, 1, 50);
    t0 = get_tick_count();
    pump_wait(4);
    uint32_t took = get_tick_count() - t0;
    EXPECT_GE(took, 1000u);
    EXPECT_LT(took, 1500u);             // a loaded machine may wake late, never early
    EXPECT_GE(timer_messages, 10);
}

TEST(Clock, ElapsedAcrossMidnight)
{
    const struct { TimeOfDay start, now; long seconds; } cases[] = {
        {{23, 59, 50, 0}, {0, 0, 5, 0}, 15},
        {{10, 0, 0, 0}, {11, 1, 1, 99}, 3661},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(elapsed_seconds(c.start, c.now), c.seconds);
}
