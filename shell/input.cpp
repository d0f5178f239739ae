// Keys and mouse of the main window: repeat handling, local echo, Ctrl-click cursor moves,
// selection and paste.
#include <cctype>
#include <cstring>

#include "platform/clipboard.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "shell/fonts.h"
#include "shell/input.h"
#include "shell/view.h"
#include "terminal/controls.h"
#include "terminal/keyboard.h"
#include "terminal/text.h"
#include "terminal/unicode.h"

namespace {

int repeat_count(intptr_t lparam) { return int(lparam & 0xFFFF) > 0 ? int(lparam & 0xFFFF) : 1; }
int scan_code(intptr_t lparam) { return int((lparam >> 16) & 0xFF); }

void press_key(int vk, int scan) { key_down(vk, 1, scan); }

// A typed character from 0x80 in UTF-8 mode: its UTF-8 bytes, shown first when echoing.
void send_utf8_character(Window w, char32_t ch)
{
    if (settings.echo) {
        hide_caret(w);
        write_code_point(ch);
        show_caret(w);
    }
    if (!open_port)
        return;
    std::string bytes;
    append_utf8(bytes, ch);
    for (char b : bytes)
        put_port(uint8_t(b));
}

}  // namespace

bool screen_is_held() { return terminal_state.screen_held; }

void drop_selection(Window w)
{
    if (selection_present())
        selection_drop(w);
}

void encode_key_down(int vk, intptr_t lparam)
{
    int scan = scan_code(lparam);
    if (terminal_state.auto_repeat) {
        bool arrow = vk >= vk_left && vk <= vk_down;
        int times = arrow ? repeat_count(lparam) : 1;
        for (int i = 0; i < times; ++i)
            key_down(vk, 1, scan);
        return;
    }
    if (lparam & key_previous_state)
        return;                         // a typematic repeat
    key_down(vk, 1, scan);
}

// ch is the character's code point.
void on_character(Window w, int ch, intptr_t lparam)
{
    drop_selection(w);
    if (viewing_scrollback() || screen_is_held()) {
        message_beep(0);
        return;
    }
    // The character of a typematic repeat: with auto-repeat off a held key counts once, as it
    // does on the key-down path.
    if (!terminal_state.auto_repeat && (lparam & key_previous_state))
        return;
    if (ch >= 0x80 && settings.utf8) {
        send_utf8_character(w, char32_t(ch));
        return;
    }
    if (ch >= 0x80 && (ch = windows_1252_byte(char32_t(ch))) < 0)
        return;                         // outside UTF-8 mode only the 8-bit codes can be sent
    if (settings.echo) {
        hide_caret(w);
        uint8_t c = uint8_t(ch);
        if (std::isprint(c))
            write_text(&c, 1);
        else
            control_char(c);
        show_caret(w);
    }
    // The key-down path sends these, and the NUL of Ctrl+Shift+2 (Ctrl+@) as well.
    if (ch == 0 || (ch > 0 && ch < 256 && std::strchr("0123456789!@#$%^&*()", ch)))
        return;
    if (ch == 8 || ch == 9 || ch == 13 || ch == 127)
        return;
    int times = 1;
    if (std::isprint(uint8_t(ch)) && terminal_state.auto_repeat && !key_down_now(vk_control))
        times = repeat_count(lparam);
    for (int i = 0; i < times; ++i)
        send_char(ch, scan_code(lparam));
}

void on_left_button(Window w, int x, int y)
{
    if (key_down_now(vk_control)) {
        if (viewing_scrollback())
            return;
        CellSize cell = single_cell();
        int row = y / cell.height, col = x / cell.width;
        for (int r = terminal_state.cursor_row; r < row; ++r)
            press_key(vk_down, 0);
        for (int r = terminal_state.cursor_row; r > row; --r)
            press_key(vk_up, 0);
        for (int c = terminal_state.cursor_col; c < col; ++c)
            press_key(vk_right, 0);
        for (int c = terminal_state.cursor_col; c > col; --c)
            press_key(vk_left, 0);
        return;
    }
    if (selection_present())
        selection_drop(w);
    else
        selection_start(w, scroll_pos(w), x, y);
}

void on_right_button(Window w)
{
    if (selection_present())
        selection_copy(w);
    else if (clipboard_has_text())
        clipboard_paste(w);
}
