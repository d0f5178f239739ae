// The Serial Port dialog through the headless backend: what it shows, clicks, OK and Cancel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/headless/headless.h"
#include "serial/port.h"
#include "serial/serial_dialog.h"
#include "settings/settings.h"

int port_items_enabled = 0;
// Must stay outside the unnamed namespace so that the dialog code can link to it. The count shows
// whether OK got as far as a working port.
void enable_port_items() { ++port_items_enabled; }

namespace {

class SerialDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless::reset();
        settings = default_settings();
        port_items_enabled = 0;
        setenv("ORX_COM1", "/nonexistent/ttyS0", 1);
        setenv("ORX_COM2", "/nonexistent/ttyS1", 1);
    }
    void TearDown() override { close_port(); }
    LoopbackDevice &open_loop(int16_t baud, int16_t parity)
    {
        // As in a real open, the comm layer owns the device; the reference lets the test see what
        // the dialog did to the line.
        auto line = std::make_unique<LoopbackDevice>();
        LoopbackDevice &ref = *line;
        comm_provide_device("COM1", std::move(line));
        settings.baud = baud;
        settings.parity = parity;
        EXPECT_EQ(OpenPort(no_window), 1);
        return ref;
    }
    // Runs the dialog; `script` sees it open and presses what it likes.
    int run(std::function<void(Window)> script)
    {
        // Has to be set before the dialog runs, because dialog_box returns only once the script
        // has pressed OK or Cancel.
        headless::on_dialog(320, std::move(script));
        return dialog_box(320, no_window, CHGCOMM);
    }
    static std::vector<int> checked(Window dlg)
    {
        std::vector<int> ids;
        // Goes upward through the ids, so the result is sorted and can be compared with a plain
        // list.
        for (int id = 3202; id <= 3224; ++id)
            if (is_dlg_button_checked(dlg, id))
                ids.push_back(id);
        return ids;
    }
    static void same_line(const Settings &a, const Settings &b)
    {
        EXPECT_EQ(a.port, b.port);
        EXPECT_EQ(a.baud, b.baud);
        EXPECT_EQ(a.bits, b.bits);
        EXPECT_EQ(a.parity, b.parity);
        EXPECT_EQ(a.stop, b.stop);
        EXPECT_EQ(a.flow, b.flow);
    }
};

TEST_F(SerialDialog, WithNoPortOpenItShowsTheDefaultLine)
{
    // Every value here differs from the default line, so the dialog cannot show that line just by
    // copying the settings.
    settings.port = 2;
    settings.baud = 9600;
    settings.bits = 7;
    settings.parity = 1;
    settings.stop = 2;
    settings.flow = 1;
    std::vector<int> shown;
    EXPECT_EQ(run([&](Window dlg) {
        shown = checked(dlg);
        headless::press(dlg, id_cancel);
    }), 0);
    // COM1, 8 bits, 1 stop bit, no parity, the flow setting (hardware), 2400.
    EXPECT_EQ(shown, (std::vector<int>{3202, 3206, 3208, 3214, 3217, 3222}));
    // Cancel does not bring back the 2: without an open port the choice of COM1 stays.
    EXPECT_EQ(settings.port, 1);
    EXPECT_EQ(settings.baud, 9600);                 // the other settings are untouched
    EXPECT_TRUE(headless::message_boxes().empty());
}

TEST_F(SerialDialog, AnOpenPortShowsItsOwnLine)
{
    // The other line values keep their defaults, so only the speed and parity buttons change from
    // row to row.
    const struct { int16_t baud, parity; int baud_button, parity_button; } rows[] = {
        {9600, 4, 3224, 3213},
        {300, 2, 3220, 3212},
        {19200, 1, 3222, 3211},          // a speed without a button shows 2400
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.baud);
        open_loop(r.baud, r.parity);
        std::vector<int> shown;
        run([&](Window dlg) {
            shown = checked(dlg);
            headless::press(dlg, id_cancel);
        });
        EXPECT_EQ(shown, (std::vector<int>{3202, 3206, 3208, r.parity_button, 3216, r.baud_button}));
        close_port();
    }
}

TEST_F(SerialDialog, CancelPutsTheOldValuesBackAndLeavesThePortAlone)
{
    LoopbackDevice &line = open_loop(2400, 0);
    // Copied after the open, so it includes the speed and parity that open_loop has set.
    Settings before = settings;
    EXPECT_EQ(run([](Window dlg) {
        // One button from each of the six groups, so Cancel has a change to undo in every line
        // setting.
        for (int id : {3203, 3205, 3224, 3209, 3212, 3218}) {
            headless::press(dlg, id);
            EXPECT_TRUE(is_dlg_button_checked(dlg, id));
        }
        EXPECT_EQ(settings.port, 2);                // clicks are live at once
        EXPECT_EQ(settings.baud, 9600);
        EXPECT_EQ(settings.flow, 2);
        // The buttons of a group exclude each other: pressing COM2 must have released COM1.
        EXPECT_FALSE(is_dlg_button_checked(dlg, 3202));
        headless::press(dlg, id_cancel);
    }), 0);
    same_line(settings, before);
    EXPECT_EQ(open_port, 1);
    EXPECT_EQ(line.line.baud, 2400);
    EXPECT_EQ(port_items_enabled, 0);
}

TEST_F(SerialDialog, OkReopensThePortWithTheNewValues)
{
    // The reference is still good after OK, because reopening the same port keeps its device and
    // only applies new settings to it.
    LoopbackDevice &line = open_loop(2400, 0);
    EXPECT_EQ(run([](Window dlg) {
        headless::press(dlg, 3217);                 // Hardware
        headless::press(dlg, 3223);                 // 4800
        headless::press(dlg, id_ok);
    }), 1);
    EXPECT_EQ(open_port, 1);
    EXPECT_TRUE(line.line.rts_cts);
    EXPECT_EQ(line.line.baud, 4800);
    EXPECT_EQ(settings.flow, 1);
    EXPECT_EQ(port_items_enabled, 1);
}

TEST_F(SerialDialog, OkWithAPortThatCannotOpenRestoresTheValues)
{
    open_loop(2400, 0);
    Settings before = settings;
    EXPECT_EQ(run([](Window dlg) {
        // COM1 is closed before COM2 is tried, so the settings go back to port 1 while no port is
        // open. The dialog still returns 1, so its result does not tell whether the open worked.
        headless::press(dlg, 3203);                 // COM2, which names no device
        headless::press(dlg, 3224);
        headless::press(dlg, id_ok);
    }), 1);
    ASSERT_EQ(headless::message_boxes().size(), 1u);
    EXPECT_EQ(headless::message_boxes()[0].text, "OpenComm error: -5 (OpenPort COM2)");
    same_line(settings, before);
    EXPECT_EQ(open_port, 0);
    EXPECT_EQ(port_items_enabled, 0);
}

}  // namespace
