// The dialler dialog and the hang-ups against the virtual modem on COM1.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "dialer/dialer.h"
#include "dialer/state.h"
#include "platform/dialog.h"
#include "platform/headless/headless.h"
#include "platform/posix/virtual_modem.h"
#include "serial/port.h"
#include "settings/settings.h"

namespace {

// COM1 is a virtual modem with the given phone book.
class DialerTest : public ::testing::Test {
protected:
    // Starts from a clean state with a modem on COM1 whose phone book is the given text. The
    // device has to be provided before OpenPort looks for it.
    void open_modem(const std::string &book)
    {
        headless::reset();
        settings = default_settings();
        settings.dialmax = 3;
        modem_initialized = false;
        modem_connected = false;
        // A random name keeps tests that run side by side from using each other's book.
        auto path = std::filesystem::temp_directory_path() / ("orx-book-" + std::to_string(std::random_device{}()) + ".txt");
        std::ofstream(path) << book;
        int error = 0;
        auto device = open_modem_device(path.string(), error);
        // Removed before the check below, so that a failed open leaves no file behind either.
        std::filesystem::remove(path);
        ASSERT_TRUE(device);
        comm_provide_device("COM1", std::move(device));
        ASSERT_EQ(OpenPort(no_window), 1);
    }
    void TearDown() override { close_port(); }

    // Runs the dialler with `number`; returns its result and the status line at the end.
    int dial(const std::string &number, std::string *status = nullptr)
    {
        // The press returns only when the dial has ended, so the status line read after it is the
        // final one.
        headless::on_dialog(410, [&](Window dlg) {
            headless::type_text(dlg, 4103, number);
            headless::type_text(dlg, 4104, "5");
            headless::press(dlg, 1);
            if (status)
                *status = dlg_item_text(dlg, 4105);
        });
        return dialog_box(410, no_window, AUTODIAL);
    }
};

}  // namespace

TEST_F(DialerTest, ConnectFollowsTheReportedSpeed)
{
    open_modem("5551234 1200@pty:cat\n");
    std::string status;
    EXPECT_EQ(dial("555-1234 : the office", &status), 1);
    EXPECT_TRUE(modem_connected);
    EXPECT_TRUE(modem_initialized);
    EXPECT_EQ(status, "Connected at 1200 Baud");
    // The setting follows the speed the modem reported, 1200 from the phone book entry.
    EXPECT_EQ(settings.baud, 1200);
    EXPECT_TRUE(carrier_detect());
    hangup_dtr();
    EXPECT_FALSE(carrier_detect());
}

TEST_F(DialerTest, BusyThenConnectWithinDialmax)
{
    // The first call finds the line busy and the second connects, which fits into the three tries
    // set by open_modem.
    open_modem("5551234 busy pty:cat\n");
    EXPECT_EQ(dial("5551234"), 1);
    EXPECT_TRUE(headless::message_boxes().empty());
}

TEST_F(DialerTest, FailuresEndWithTheirMessage)
{
    const struct { const char *name, *book, *number, *message; } cases[] = {
        {"no dial tone", "5551234 nodialtone\n", "5551234", "No Dial Tone!"},
        {"empty number", "", "", "No Phone Number!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs another phone book, so modem and port are built again, and closed at the
        // end of the pass.
        open_modem(c.book);
        EXPECT_EQ(dial(c.number), 0);
        ASSERT_FALSE(headless::message_boxes().empty());
        EXPECT_EQ(headless::message_boxes().back().text, c.message);
        EXPECT_FALSE(modem_connected);
        close_port();
    }
}

TEST_F(DialerTest, HangupByEscapeAndAth)
{
    open_modem("5551234 pty:cat\n");
    ASSERT_EQ(dial("5551234"), 1);
    ASSERT_TRUE(carrier_detect());
    hangup_escape(no_window);
    EXPECT_FALSE(carrier_detect());
}

// Brackets, blanks and hyphens drop out, and the text from the colon on is a remark. With false
// the colon is only skipped, so 12:34 gives 1234.
TEST(DialablePart, OnlyDigitsAndDialCharactersBeforeTheColon)
{
    EXPECT_EQ(dialable_number("(030) 555-12 34:Office"), "0305551234");
    EXPECT_EQ(dialable_number("9W,555#*x"), "9W,555#");
    EXPECT_EQ(dialable_number("12:34", false), "1234");
}

TEST_F(DialerTest, AbortEndsWithoutAMessage)
{
    open_modem("5551234 noanswer\n");
    headless::on_dialog(410, [](Window dlg) {
        headless::type_text(dlg, 4103, "5551234");
        // Posted before the press, because the press does not return until the dial is over. The
        // message waits in the queue until the running dial picks it up.
        post_message(dlg, Msg::command, 2);      // "Abort", pressed while the dial runs
        headless::press(dlg, 1);
    });
    EXPECT_EQ(dialog_box(410, no_window, AUTODIAL), 0);
    EXPECT_TRUE(headless::message_boxes().empty());
    // The flag is cleared again at the end, so an abort does not carry over into the next dial.
    EXPECT_FALSE(dial_aborted);
    EXPECT_FALSE(modem_connected);
}
