// The headless window layer: timers, queue, scripted dialogs and message boxes.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/headless/headless.h"
#include "resources/templates.h"

namespace {

constexpr ControlTemplate test_controls[] = {
    {101, Ctl::edit, "", 10, 10, 80, 12},
    {102, Ctl::check_box, "&Check", 10, 30, 80, 12},
    {1, Ctl::default_button, "Ok", 10, 50, 40, 14},
    {2, Ctl::button, "Cancel", 60, 50, 40, 14},
};
constexpr DialogTemplate test_dialog{9901, "Test", 120, 80, test_controls};

std::vector<std::pair<int, std::string>> commands;

int test_proc(Window dlg, Msg m, uintptr_t wparam, intptr_t)
{
    if (m == Msg::init_dialog) {
        set_dlg_item_text(dlg, 101, "start");
        return 1;
    }
    if (m == Msg::command) {
        commands.emplace_back(int(wparam), dlg_item_text(dlg, 101));
        if (wparam == 1 || wparam == 2)
            end_dialog(dlg, int(wparam) == 1 ? 7 : 0);
        return 1;
    }
    return 0;
}

int ticks = 0;
long counting_proc(Window, Msg m, uintptr_t, intptr_t)
{
    if (m == Msg::timer)
        ++ticks;
    return 0;
}

}  // namespace

TEST(HeadlessDialogs, ScriptFillsFieldsAndPressesButtons)
{
    headless::reset();
    add_dialog_templates({&test_dialog, 1});
    commands.clear();
    ASSERT_NE(find_dialog_template(9901), nullptr);
    headless::on_dialog(9901, [](Window dlg) {
        EXPECT_EQ(dlg_item_text(dlg, 101), "start");
        headless::type_text(dlg, 101, "typed");
        headless::press(dlg, 1);
    });
    EXPECT_EQ(dialog_box(9901, no_window, test_proc), 7);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], (std::pair<int, std::string>{101, "typed"}));
    EXPECT_EQ(commands[1].first, 1);
}

TEST(HeadlessDialogs, UnscriptedModalDialogIsCancelled)
{
    headless::reset();
    add_dialog_templates({&test_dialog, 1});
    commands.clear();
    EXPECT_EQ(dialog_box(9901, no_window, test_proc), 0);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].first, 2);
}

TEST(HeadlessBoxes, AnswersInOrderThenDefault)
{
    headless::reset();
    headless::queue_box_answer(id_no);
    EXPECT_EQ(message_box(no_window, "OK to Break Connection?", "ORX", mb_yes_no | mb_icon_question), id_no);
    EXPECT_EQ(message_box(no_window, "again", "ORX", mb_yes_no), id_yes);
    EXPECT_EQ(message_box(no_window, "note", nullptr, mb_ok), id_ok);
    ASSERT_EQ(headless::message_boxes().size(), 3u);
    EXPECT_EQ(headless::message_boxes()[0].title, "ORX");
    EXPECT_EQ(headless::message_boxes()[2].title, "");
}

TEST(HeadlessTimers, OneMessagePerDuePeriodWithoutSpinning)
{
    headless::reset();
    ticks = 0;
    Window w = create_main_window("t", counting_proc, 0, 0, 100, 100);
    ASSERT_TRUE(set_timer(w, 1, 50));
    uint32_t start = get_tick_count();
    Message m;
    while (get_tick_count() - start < 330)
        if (get_message(m))
            dispatch_message(m);
    EXPECT_GE(ticks, 3);                // late wake-ups on a loaded machine lose ticks, never add them
    EXPECT_LE(ticks, 7);
    kill_timer(w, 1);
    EXPECT_FALSE(get_message(m));    // nothing can arrive any more: the loop ends instead of hanging
}
