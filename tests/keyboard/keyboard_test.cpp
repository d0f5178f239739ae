// The keyboard encoder: key, modifiers and modes in, bytes on the line out.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/headless/headless.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "shell/terminal_host.h"
#include "terminal/keyboard.h"
#include "terminal/parser.h"
#include "terminal/state.h"


namespace {

LoopbackDevice *line = nullptr;

void open_line()
{
    headless::reset();
    close_port();
    auto device = std::make_unique<LoopbackDevice>();
    line = device.get();
    comm_provide_device("COM1", std::move(device));
    set_terminal_host(&port_and_printer_host());
    ASSERT_EQ(OpenPort(no_window), 1);
    line->sent.clear();
}

enum Mods { none = 0, shift = 1, ctrl = 2 };
enum Mode { normal = 0, cursor_app = 1, keypad_app = 2, newline = 4, bits8 = 8, udk17 = 16 };

std::string press(int vk, int mods, int mode, int16_t terminal = vt200, int scan = 0)
{
    open_line();
    settings.terminal = terminal;
    terminal_init();
    terminal_state.cursor_keys_app = mode & cursor_app;
    terminal_state.keypad_app = mode & keypad_app;
    terminal_state.newline_mode = mode & newline;
    if (mode & bits8) {
        std::strcpy(terminal_state.csi_prefix, "\x9b");
        std::strcpy(terminal_state.ss3_prefix, "\x8f");
    }
    if (mode & udk17) {
        const char *define = "\x1bP1;1|17/41\x1b\\";
        emulator_feed(reinterpret_cast<const uint8_t *>(define), int(std::strlen(define)));
        line->sent.clear();
    }
    headless::hold_key(vk_shift, mods & shift);
    headless::hold_key(vk_control, mods & ctrl);
    key_down(vk, 1, scan);
    headless::hold_key(vk_shift, false);
    headless::hold_key(vk_control, false);
    return line->sent;
}

}  // namespace

TEST(Keyboard, KeysModesAndLevels)
{
    const struct { const char *name; int vk, mods, mode; int16_t terminal; int16_t keypad, backsp; const char *sent; } cases[] = {
        {"up, normal cursor keys", vk_up, none, normal, vt200, 0, 127, "\x1b[A"},
        {"up, application cursor keys", vk_up, none, cursor_app, vt200, 0, 127, "\x1bOA"},
        {"up, 8-bit prefix", vk_up, none, bits8, vt200, 0, 127, "\x9b" "A"},
        {"left in VT52", vk_left, none, cursor_app, vt52, 0, 127, "\x1b" "D"},
        {"shift+down is keypad 2", vk_down, shift, keypad_app, vt200, 0, 127, "\x1bOr"},
        {"keypad 5 numeric", vk_numpad0 + 5, none, normal, vt200, 0, 127, "5"},
        {"keypad 5 application", vk_numpad0 + 5, none, keypad_app, vt200, 0, 127, "\x1bOu"},
        {"keypad 5 VT52 application", vk_numpad0 + 5, none, keypad_app, vt52, 0, 127, "\x1b?u"},
        {"keypad + is Enter, CR only", vk_add, none, newline, vt200, 0, 127, "\r"},
        {"Enter in newline mode", vk_return, none, newline, vt200, 0, 127, "\r\n"},
        {"Num Lock is PF1", vk_num_lock, none, normal, vt200, 0, 127, "\x1bOP"},
        {"keypad minus is PF4", vk_subtract, none, normal, vt200, 0, 127, "\x1bOS"},
        {"ctrl+keypad minus", vk_subtract, ctrl, keypad_app, vt200, 0, 127, "\x1bOm"},
        {"F4 is PF4", vk_f1 + 3, none, normal, vt200, 0, 127, "\x1bOS"},
        {"insert, DEC keypad", vk_insert, none, normal, vt200, 0, 127, "\x1b[1~"},
        {"insert, IBM keypad", vk_insert, none, normal, vt200, 1, 127, "\x1b[2~"},
        {"home, DEC keypad", vk_home, none, normal, vt200, 0, 127, "\x1b[2~"},
        {"editing keys only at VT200", vk_insert, none, normal, vt100, 0, 127, ""},
        {"backspace DEL", vk_back, none, normal, vt200, 0, 127, "\x7f"},
        {"ctrl+backspace the other", vk_back, ctrl, normal, vt200, 0, 127, "\x08"},
        {"shift+3 on the top row", '3', shift, normal, vt200, 0, 127, "#"},
        {"F6", vk_f1 + 5, none, normal, vt200, 0, 127, "\x1b[17~"},
        {"shift+F1 is F11", vk_f1, shift, normal, vt200, 0, 127, "\x1b[23~"},
        {"F11 is Help", 0, none, normal, vt200, 0, 127, "\x1b[28~"},
        {"shift+F2 in VT100 is BS", vk_f1 + 1, shift, normal, vt100, 0, 127, "\x08"},
        {"shift+F2 in VT52 is nothing", vk_f1 + 1, shift, normal, vt52, 0, 127, ""},
        {"ctrl+F6 with no key loaded", vk_f1 + 5, ctrl, normal, vt200, 0, 127, ""},
        {"ctrl+F6 after DECUDK", vk_f1 + 5, ctrl, udk17, vt200, 0, 127, "A"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        settings = default_settings();
        settings.keypad = c.keypad;
        settings.backsp = c.backsp;
        int scan = c.vk == 0 ? 0x57 : 0;
        EXPECT_EQ(press(c.vk, c.mods, c.mode, c.terminal, scan), c.sent);
    }
}

TEST(Keyboard, UserStringsAndShortcuts)
{
    settings = default_settings();
    std::strcpy(settings.fkey[6], "ls^M");
    EXPECT_EQ(press(vk_f1 + 6, none, normal), "ls\r");

    static std::string script;
    keyboard_hooks.run_script = [](const char *file) { script = file; };
    std::strcpy(settings.fkey[10], "@login.scr");
    EXPECT_EQ(press(0, none, normal, vt200, 0x57), "");
    EXPECT_EQ(script, "login.scr");

    static int command = 0;
    keyboard_hooks.menu_command = [](int id) { command = id; };
    settings.protocol = 3;
    press(vk_prior, ctrl, normal);
    EXPECT_EQ(command, 5060);
    press(vk_numpad0 + 3, ctrl, normal);
    EXPECT_EQ(command, 5070);
    settings.protocol = -1;
    press(vk_next, ctrl, normal);
    EXPECT_EQ(headless::beeps(), 1);
    keyboard_hooks = {};
}

namespace {
std::string sent_while_held;
bool rts_while_held = false;

// Dispatched by the hold loop before the key that ends it: what the host was told by then.
long watch_hold(Window, Msg m, uintptr_t, intptr_t)
{
    if (m == Msg::timer) {
        sent_while_held = line->sent;
        rts_while_held = line->rts;
    }
    return 0;
}
}  // namespace

// Hold Screen (Scroll Lock on the VT keyboard, F1 on the PC one) pauses the host by the flow
// setting while the display is frozen, and lets it go on after the key that ends the hold.
TEST(Keyboard, HoldScreenPausesTheHostByTheFlowSetting)
{
    const struct { const char *name; int16_t keyboard, flow; int vk, scan; const char *held, *after; bool drops_rts; } cases[] = {
        {"Scroll Lock, XON/XOFF", 1, 0, 0, 0x46, "\x13", "\x13\x11", false},
        {"F1, XON/XOFF", 0, 0, vk_f1, 0, "\x13", "\x13\x11", false},
        {"Scroll Lock, CTS/RTS", 1, 1, 0, 0x46, "", "", true},
        {"F1, CTS/RTS", 0, 1, vk_f1, 0, "", "", true},
        {"Scroll Lock, no flow control", 1, 2, 0, 0x46, "", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        settings = default_settings();
        settings.keyboard = c.keyboard;
        settings.flow = c.flow;
        open_line();
        terminal_init();
        sent_while_held = "unseen";
        Window w = create_main_window("hold", watch_hold, 0, 0, 100, 100);
        post_message(w, Msg::timer);
        post_message(w, Msg::key_down, 'A');
        const bool rts_before = line->rts;
        key_down(c.vk, 1, c.scan);
        EXPECT_EQ(sent_while_held, c.held);
        EXPECT_EQ(rts_while_held, c.drops_rts ? false : rts_before);
        EXPECT_EQ(line->sent, c.after);
        EXPECT_EQ(line->rts, rts_before);
        if (c.drops_rts) {
            EXPECT_TRUE(rts_before);
        }
        EXPECT_FALSE(terminal_state.screen_held);
    }
}
