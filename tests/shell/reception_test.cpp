// Reception on the poll timer: data held back while the screen is held or older lines are
// viewed, and the B-Plus watch for ENQ and DLE 'B'.
#include "tests/shell/shell_fixture.h"

#include "runtime/log_file.h"
#include "transfer/services.h"

using namespace shell_test;

namespace {

constexpr int bplus_item = 5080;

// A host that gives up as soon as the program answers it during a transfer, so that a
// transfer started from reception ends at once.
class QuittingHost : public LoopbackDevice {
public:
    bool in_transfer = false;
    bool serial = false;                 // a serial port, where XON/XOFF reach the host
    bool is_serial_port() const override { return serial; }
    int write(std::span<const uint8_t> bytes) override
    {
        if (in_transfer)
            xfer_aborted = 1;
        return LoopbackDevice::write(bytes);
    }
};

class Reception : public Shell {
protected:
    void SetUp() override
    {
        Shell::SetUp();
        auto device = std::make_unique<QuittingHost>();
        host = device.get();
        start_with_loopback("flow=none\n", std::move(device));
    }
    void bplus_on()
    {
        command(bplus_item);
        ASSERT_TRUE(menu_item_checked(bplus_item));
    }
    QuittingHost *host = nullptr;
};

}  // namespace

TEST_F(Reception, DataWaitsWhileTheScreenIsHeldOrOlderLinesAreViewed)
{
    std::string lines;
    for (int i = 1; i <= 30; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    receive(lines);
    ASSERT_GT(terminal_state.history_count, 0);
    const struct { const char *name; void (*hold)(); void (*release)(); } cases[] = {
        {"screen held", [] { terminal_state.screen_held = true; }, [] { terminal_state.screen_held = false; }},
        {"older lines viewed", [] { send_message(main_window, Msg::vscroll, sb_top, 0); },
         [] { send_message(main_window, Msg::vscroll, sb_bottom, 0); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        feed("\x1b[H\x1b[2J");
        c.hold();
        line->incoming += "waiting";
        pump_for(200);
        EXPECT_EQ(comm_pending(), 7u);               // still in the driver's queue
        EXPECT_EQ(view_text(0), "");
        c.release();
        EXPECT_TRUE(pump_until([] { return view_text(0) == "waiting"; })) << view_text(0);
    }
}

// Input reaching an idle line is shown at once, not at the next poll; while an operation has
// stopped the poll it stays on the line for that operation.
TEST_F(Reception, InputOnAnIdleLineIsReadBeforeTheNextPoll)
{
    auto run_queued_messages = [] {
        Message m;
        while (peek_message(m))
            dispatch_message(m);
    };
    pump_for(60);                       // a poll has just run: the next one is still far off
    poll_stop(main_window);
    line->incoming += "kept";
    comm_service();                     // what the line's watch does when it becomes readable
    run_queued_messages();
    EXPECT_EQ(view_text(0), "");
    poll_restart(main_window);
    EXPECT_TRUE(pump_until([] { return view_text(0) == "kept"; })) << view_text(0);
    pump_for(60);
    line->incoming += " now";
    comm_service();
    run_queued_messages();
    EXPECT_EQ(view_text(0), "kept now");
}

TEST_F(Reception, BPlusModeAnswersEnquiriesWithoutShowingThem)
{
    bplus_on();
    line->sent.clear();
    receive("ab\x05" "cd");
    EXPECT_EQ(view_text(0), "abcd");
    EXPECT_EQ(line->sent, "\x10++\x10" "0");
    command(bplus_item);
    EXPECT_FALSE(menu_item_checked(bplus_item));
    line->sent.clear();
    receive("\x05");                                  // mode off: the emulator's answerback, not B-Plus
    EXPECT_EQ(line->sent.find("\x10"), std::string::npos);
}

TEST_F(Reception, DleBStartsTheHostsTransferAndDleDleBDoesNot)
{
    bplus_on();
    // Inside the transfer the packet layer acknowledges the host's ENQ with DLE and a digit;
    // outside it reception answers an ENQ with the B-Plus enquiry reply.
    const struct { const char *name; std::string bytes; bool stale_abort; const char *shown, *sent; } cases[] = {
        {"DLE B", "x\x10" "B\x05", false, "x", "\x10" "0"},
        {"DLE DLE B", "y\x10\x10" "B", false, "yB", ""},
        {"DLE B after an earlier abort", "z\x10" "B\x05", true, "z", "\x10" "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        feed("\x1b[H\x1b[2J");
        xfer_aborted = c.stale_abort ? 1 : 0;
        line->sent.clear();
        host->in_transfer = true;
        receive(c.bytes);
        host->in_transfer = false;
        EXPECT_EQ(view_text(0), c.shown);
        EXPECT_EQ(line->sent, c.sent);
        xfer_aborted = 0;
    }
}

// The bytes B-Plus reception consumes itself go into the log in their place among the others.
TEST_F(Reception, BPlusReceptionLogsEveryByteInOrder)
{
    bplus_on();
    command(1070);
    ASSERT_TRUE(log_file_open);
    const std::string bytes = "ab\x05" "cd\x10\x10" "ef\x10" "gh";
    receive(bytes);
    EXPECT_EQ(view_text(0), "abcdefgh");
    command(1070);
    EXPECT_EQ(file_bytes("WINORX.L00"), bytes);
}

// Software flow control goes on while the screen is held: the host is stopped when the queue
// fills and started again once reception has emptied it.
TEST_F(Reception, AHeldScreenStopsTheHostWhenTheQueueFills)
{
    settings.flow = 0;
    host->serial = true;
    terminal_state.screen_held = true;
    line->sent.clear();
    line->incoming = std::string(600, 'x');
    pump_for(200);
    EXPECT_EQ(line->sent, "\x13");
    terminal_state.screen_held = false;
    EXPECT_TRUE(pump_until([this] { return line->sent == "\x13\x11"; })) << testing::PrintToString(line->sent);
    EXPECT_EQ(comm_pending(), 0u);
}
