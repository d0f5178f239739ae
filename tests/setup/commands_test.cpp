// The Setup menu's commands in the running program, headless with a local host on COM1: each
// opens its dialog, and the Terminal and Colors commands carry the changes to the window.
#include <gtest/gtest.h>

#include <functional>

#include "platform/headless/headless.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "shell/startup.h"
#include "terminal/colours.h"
#include "terminal/state.h"
#include "tests/shell/shell_fixture.h"

namespace {

class SetupCommands : public shell_test::Shell {
protected:
    void SetUp() override
    {
        Shell::SetUp();
        start_with_host("exec cat");
    }
};

TEST_F(SetupCommands, EachOpensItsDialogAndTheWindowFollows)
{
    const struct {
        const char *name;
        int command, dialog;
        std::vector<int> clicks;
        std::function<void()> check;
    } rows[] = {
        {"inverse screen", 3000, 310, {3116, id_ok}, [] {
             EXPECT_EQ(settings.screen, 1);
             EXPECT_TRUE(terminal_state.drawing_inverse);
         }},
        {"normal screen again", 3000, 310, {3115, id_ok}, [] {
             EXPECT_EQ(settings.screen, 0);
             EXPECT_FALSE(terminal_state.drawing_inverse);
         }},
        {"cancelled: nothing changes", 3000, 310, {3116, id_cancel}, [] {
             EXPECT_EQ(settings.screen, 0);
             EXPECT_FALSE(terminal_state.drawing_inverse);
         }},
        {"IBM characters take the OEM font; the window sizes are greyed", 3000, 310, {3119, id_ok}, [] {
             EXPECT_EQ(settings.charset, charset_ibm);
             EXPECT_EQ(terminal_state.font_in_use, FontId::oem_fixed);
             EXPECT_EQ(menu_item_state(3060), MenuState::greyed);
         }},
        {"DEC characters again", 3000, 310, {3118, id_ok}, [] {
             EXPECT_EQ(terminal_state.font_in_use, FontId::normal);
             EXPECT_NE(menu_item_state(3060), MenuState::greyed);
         }},
        {"pulse dialling", 3020, 350, {3506, id_ok}, [] { EXPECT_EQ(settings.dialmethod, 1); }},
        {"numbers", 3030, 380, {id_ok}, [] {}},
        {"white on blue", 3040, 360, {3610, 3613, id_ok}, [] {
             EXPECT_EQ(fg_colour, 0xFFFFFFu);
             EXPECT_EQ(bg_colour & 0xFFFF00u, 0u);
         }},
        {"function keys", 3050, 370, {id_ok}, [] {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const size_t opened = headless::dialogs_opened().size();
        headless::on_dialog(row.dialog, [&](Window dlg) {
            for (int id : row.clicks)
                headless::press(dlg, id);
        });
        send_message(main_window, Msg::command, uintptr_t(row.command));
        ASSERT_EQ(headless::dialogs_opened().size(), opened + 1);
        EXPECT_EQ(headless::dialogs_opened().back(), row.dialog);
        row.check();
    }
}

}  // namespace
