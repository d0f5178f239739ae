// The console backend: its waits over the comm descriptor and its message boxes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/window.h"

namespace {

int services = 0;
void count_service() { ++services; }

class ConsoleWaits : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::pipe(fds_), 0);
        services = 0;
    }
    void TearDown() override
    {
        watch_comm(-1, false, nullptr);
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    uint32_t timed_wait(int ms)
    {
        const uint32_t t0 = get_tick_count();
        wait_for_activity(ms);
        return get_tick_count() - t0;
    }
    int fds_[2] = {-1, -1};
};

TEST_F(ConsoleWaits, QuietLineWaitsTheDeadlineAndServicesTheDriver)
{
    watch_comm(fds_[0], false, count_service);
    const uint32_t waited = timed_wait(120);
    EXPECT_GE(waited, 110u);
    EXPECT_LT(waited, 600u);
    EXPECT_EQ(services, 1);
    Message m;
    EXPECT_FALSE(peek_message(m));            // nothing ever queues; the driver is serviced
    EXPECT_EQ(services, 2);
}

TEST_F(ConsoleWaits, ArrivingBytesEndTheWaitAtOnce)
{
    watch_comm(fds_[0], false, count_service);
    ASSERT_EQ(::write(fds_[1], "x", 1), 1);
    EXPECT_LT(timed_wait(5000), 1000u);
    EXPECT_EQ(services, 1);
}

TEST_F(ConsoleWaits, WritableLineEndsTheWaitOnlyWhenOutputWaits)
{
    watch_comm(fds_[1], true, count_service);
    EXPECT_LT(timed_wait(5000), 1000u);
    watch_comm(fds_[1], false, count_service);
    EXPECT_GE(timed_wait(100), 90u);
}

TEST_F(ConsoleWaits, UnwatchedWaitsAreBoundedAndAnEndlessOneReturns)
{
    watch_comm(fds_[0], false, count_service);
    watch_comm(-1, false, count_service);
    EXPECT_GE(timed_wait(50), 45u);
    EXPECT_LT(timed_wait(-1), 100u);
    EXPECT_EQ(services, 0);
}

TEST(ConsoleBoxes, DefaultIsALineOnStandardErrorAndTheDecliningButton)
{
    const struct {
        const char *title;
        unsigned style;
        int answer;
        const char *line;
    } cases[] = {
        {"ORX", mb_ok | mb_icon_exclamation, id_ok, "ORX: Transmit Buffer Full!\n"},
        {nullptr, mb_yes_no | mb_icon_question, id_no, "Transmit Buffer Full!\n"},
        {"", mb_yes_no_cancel, id_cancel, "Transmit Buffer Full!\n"},
        {"B-Plus", mb_ok_cancel, id_cancel, "B-Plus: Transmit Buffer Full!\n"},
        {"ORX", mb_retry_cancel, id_cancel, "ORX: Transmit Buffer Full!\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        testing::internal::CaptureStderr();
        EXPECT_EQ(message_box(no_window, "Transmit Buffer Full!", c.title, c.style), c.answer);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
}

TEST(ConsoleBoxes, HandlerShowsAndAnswersUntilRemoved)
{
    std::string seen;
    console::on_message_box([&](const char *title, const char *text, unsigned style) {
        seen = std::string(title) + "|" + text + "|" + std::to_string(style);
        return id_yes;
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(message_box(no_window, "Overwrite?", "ZMODEM", mb_yes_no), id_yes);
    console::on_message_box({});
    EXPECT_EQ(message_box(no_window, "Overwrite?", "ZMODEM", mb_yes_no), id_no);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ZMODEM: Overwrite?\n");
    EXPECT_EQ(seen, "ZMODEM|Overwrite?|" + std::to_string(mb_yes_no));
}

}  // namespace
