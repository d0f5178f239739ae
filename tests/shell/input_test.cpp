// Keys and the mouse in the main window: repeats, Ctrl-click cursor moves, and the refusals
// while a script runs, the screen is held or older lines are viewed.
#include "tests/shell/shell_fixture.h"

#include "shell/log_clip.h"
#include "terminal/keyboard.h"

using namespace shell_test;

namespace {

constexpr intptr_t repeat = key_previous_state;
const std::string up = "\x1b[A", down = "\x1b[B", right = "\x1b[C", left = "\x1b[D";

std::string times(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

class Input : public Shell {
protected:
    void SetUp() override
    {
        Shell::SetUp();
        start_with_loopback();
        line->sent.clear();
    }
    void key(int vk, intptr_t lparam = 1) { send_message(main_window, Msg::key_down, uintptr_t(vk), lparam); }
    void character(int ch, intptr_t lparam = 1) { send_message(main_window, Msg::character, uintptr_t(ch), lparam); }
    void scroll_back()
    {
        std::string lines;
        for (int i = 0; i < 30; ++i)
            lines += "x\r\n";
        feed(lines);
        send_message(main_window, Msg::vscroll, sb_top, 0);
        ASSERT_LT(scroll_pos(main_window), 50);
    }
};

}  // namespace

TEST_F(Input, TypematicRepeatsFollowAutoRepeat)
{
    const struct { const char *name; bool auto_repeat; bool is_char; int code; intptr_t lparam; std::string sent; } cases[] = {
        {"first press, repeat off", false, false, vk_up, 1, up},
        {"held arrow, repeat off", false, false, vk_up, 1 | repeat, ""},
        {"held Return, repeat off", false, false, vk_return, 1 | repeat, ""},
        {"held letter, repeat off", false, true, 'a', 1 | repeat, ""},
        {"arrow with a count of 3, repeat on", true, false, vk_up, 3 | repeat, times(up, 3)},
        {"Return with a count of 3, repeat on", true, false, vk_return, 3 | repeat, "\r"},
        {"letter with a count of 3, repeat on", true, true, 'a', 3 | repeat, "aaa"},
        {"letter, repeat off", false, true, 'a', 1, "a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        terminal_state.auto_repeat = c.auto_repeat;
        line->sent.clear();
        if (c.is_char)
            character(c.code, c.lparam);
        else
            key(c.code, c.lparam);
        EXPECT_EQ(line->sent, c.sent);
    }
}

TEST_F(Input, CtrlClickMovesTheCursorWithCursorKeys)
{
    const struct { const char *name; int row, col; std::string sent; } cases[] = {
        {"two rows below, three columns left", 7, 7, down + down + left + left + left},
        {"one row above, two columns right", 4, 12, up + right + right},
        {"the cursor cell", 5, 10, ""},
    };
    headless::hold_key(vk_control, true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        feed("\x1b[6;11H");                             // row 5, column 10
        line->sent.clear();
        send_message(main_window, Msg::left_down, 0, point(cell_x(c.col), cell_y(c.row)));
        EXPECT_EQ(line->sent, c.sent);
        EXPECT_FALSE(selection_present());
    }
    scroll_back();
    line->sent.clear();
    send_message(main_window, Msg::left_down, 0, point(cell_x(0), cell_y(0)));
    EXPECT_EQ(line->sent, "");                          // not while older lines are viewed
    headless::hold_key(vk_control, false);
}

TEST_F(Input, WhileAScriptRunsKeysBeepButEscapeAborts)
{
    script_running = true;
    int before = beeps();
    key('A');
    key(vk_up);
    EXPECT_EQ(beeps(), before + 2);
    EXPECT_EQ(xfer_aborted, 0);
    key(0x1B);
    EXPECT_EQ(xfer_aborted, 1);
    EXPECT_EQ(beeps(), before + 2);
    command(1090);                                      // menu commands are refused too
    send_message(main_window, Msg::sys_command, 0xF060);
    EXPECT_EQ(beeps(), before + 4);
    EXPECT_TRUE(headless::dialogs_opened().empty());
    EXPECT_TRUE(is_window_visible(main_window));
    EXPECT_EQ(line->sent, "");
    script_running = false;
}

TEST_F(Input, KeysBeepWhileOlderLinesAreViewedOrTheScreenIsHeld)
{
    const struct { const char *name; bool held; } cases[] = {{"scroll-back view", false}, {"screen held", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.held)
            terminal_state.screen_held = true;
        else
            scroll_back();
        line->sent.clear();
        int before = beeps();
        key(vk_up);
        character('a');
        EXPECT_EQ(beeps(), before + 2);
        EXPECT_EQ(line->sent, "");
        terminal_state.screen_held = false;
        send_message(main_window, Msg::vscroll, sb_bottom, 0);
        key(vk_up);
        EXPECT_EQ(line->sent, up);
    }
}

TEST_F(Input, F10IsATerminalKeyNotTheMenuKey)
{
    send_message(main_window, Msg::sys_key_down, 0x79, 1);
    EXPECT_EQ(line->sent, "\x1b[21~");
    line->sent.clear();
    send_message(main_window, Msg::sys_key_down, 0x73, 1);       // Alt+F4 and the like are the system's
    EXPECT_EQ(line->sent, "");
}

TEST_F(Input, TypedCharactersFromOutsideAsciiByTheMode)
{
    const struct { const char *name; bool utf8; std::vector<char32_t> typed; std::string sent; } cases[] = {
        {"UTF-8 mode: two, three and four bytes", true, {U'\u00e9', U'\u20ac', U'\u65e5', U'\U0001F600'},
         "\u00e9\u20ac\u65e5\U0001F600"},
        {"8-bit mode: the Windows-1252 bytes", false, {U'\u00e9', U'\u20ac'}, "\xe9\x80"},
        {"8-bit mode: what it has no byte for is not sent", false, {U'\u65e5', U'x'}, "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        settings.utf8 = c.utf8;
        line->sent.clear();
        for (char32_t ch : c.typed)
            character(int(ch));
        EXPECT_EQ(line->sent, c.sent);
    }
}

TEST_F(Input, LocalEchoShowsWhatIsTyped)
{
    settings.echo = 1;
    feed("\x1b[H\x1b[2J");
    character('h');
    character('i');
    character('\r');                                    // echoed as a control, sent by its key-down
    character('!');                                     // sent by its key-down, shown here
    EXPECT_EQ(view_text(0), "!i");
    EXPECT_EQ(line->sent, "hi");
}
