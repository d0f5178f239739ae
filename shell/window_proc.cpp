// VTWNDPROC: routes every message of the main window.
#include "dialer/state.h"
#include "platform/dialog.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "shell/input.h"
#include "shell/view.h"
#include "terminal/keyboard.h"
#include "transfer/services.h"

namespace {

constexpr int vk_escape = 0x1B;
constexpr int vk_f10 = 0x79;

void on_key_down(Window w, uintptr_t vk, intptr_t lparam)
{
    drop_selection(w);
    if (viewing_scrollback() || screen_is_held()) {
        message_beep(0);
        return;
    }
    if (script_running) {
        if (vk == vk_escape)
            xfer_aborted = 1;
        else
            message_beep(0);
        return;
    }
    encode_key_down(int(vk), lparam);
}

// With an enhanced keyboard Num Lock is kept on while the window has the focus, so the keypad
// and the separate cursor keys stay apart; the user's own state comes back on leaving.
bool saved_num_lock = false;

void focus_gained(Window w)
{
    if (settings.keyboard == 0) {
        saved_num_lock = key_toggled(vk_numlock);
        numlock_on();
    }
    on_set_focus(w);
}

void focus_lost(Window w)
{
    on_kill_focus(w);
    if (settings.keyboard == 0)
        set_key_toggle(vk_numlock, saved_num_lock);
}

void on_set_cursor(Window w, intptr_t lparam)
{
    bool left_press = (lparam >> 16) == int(Msg::left_down);
    if (!is_iconic(w) || !left_press || !modeless_dialog)
        return;
    show_window(modeless_dialog, is_window_visible(modeless_dialog) ? Show::hide : Show::no_activate);
}

}  // namespace

long VTWNDPROC(Window w, Msg m, uintptr_t wparam, intptr_t lparam)
{
    switch (m) {
    case Msg::create:
        if (!init_instance(w))
            return -1;
        return 0;
    case Msg::destroy:
        post_quit_message(0);
        return 0;
    case Msg::paint:
    case Msg::move:
        on_paint(w);
        return 0;
    case Msg::size:
        on_size(w, unsigned(wparam));
        return 0;
    case Msg::erase_background:
        on_erase_background(w);
        return 0;
    case Msg::vscroll:
        on_vscroll(w, unsigned(wparam), int(lparam));
        return 0;
    case Msg::set_focus:
        focus_gained(w);
        return 0;
    case Msg::kill_focus:
        focus_lost(w);
        return 0;
    case Msg::key_down:
        on_key_down(w, wparam, lparam);
        return 0;
    case Msg::character:
        on_character(w, int(wparam), lparam);
        return 0;
    case Msg::sys_key_down:
        if (wparam == vk_f10) {         // F10 is a terminal key, not the menu key
            on_key_down(w, wparam, lparam);
            return 0;
        }
        return default_window_proc(w, m, wparam, lparam);
    case Msg::left_down:
        on_left_button(w, int(lparam & 0xFFFF), int((lparam >> 16) & 0xFFFF));
        return 0;
    case Msg::right_down:
        on_right_button(w);
        return 0;
    case Msg::set_cursor:
        on_set_cursor(w, lparam);
        return 0;
    case Msg::init_menu:
        update_menu_on_open(w);
        return 0;
    case Msg::command:
        if (screen_is_held() || script_running) {
            message_beep(0);
            return 0;
        }
        run_command(w, int(wparam));
        return 0;
    case Msg::sys_command:
        if (script_running) {
            message_beep(0);
            return 0;
        }
        return default_window_proc(w, m, wparam, lparam);
    case Msg::timer:
        if (wparam == poll_timer)
            reception_tick(w);
        return 0;
    case Msg::close:
        close_request(w, false);
        return 0;
    case Msg::query_end_session:
        return query_end_session(w) ? 1 : 0;
    case Msg::end_session:
        end_session(w);
        return default_window_proc(w, m, wparam, lparam);
    default:
        return default_window_proc(w, m, wparam, lparam);
    }
}
