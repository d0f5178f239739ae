// The commands the other subsystems carry out, one row per menu id.
#include <cstdlib>

#include "config/dialogs.h"
#include "config/setup_dialogs.h"
#include "platform/dialog.h"
#include "serial/port.h"
#include "serial/serial_dialog.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "shell/connect_commands.h"
#include "shell/log_clip.h"
#include "shell/view.h"
#include "terminal/colours.h"
#include "terminal/controls.h"
#include "terminal/screen.h"
#include "transfer/bplus/bplus.h"
#include "transfer/dialogs.h"
#include "transfer/kermit/kermit.h"
#include "transfer/services.h"

namespace {

// Runs `body` with the poll timer stopped.
template <void (*body)(Window)>
void stopped(Window w)
{
    poll_stop(w);
    body(w);
    poll_restart(w);
}

void open_config(Window w)
{
    if (connected() && !confirm_break())
        return;
    int16_t screen = settings.screen, charset = settings.charset;
    uint32_t fg = fg_colour, bg = bg_colour;
    if (dialog_box(340, w, LOADCFG) != 1)
        return;
    poll_stop(w);
    hide_caret(w);
    erase_rect(0, 0, terminal_state.screen_rows - 1, terminal_state.screen_cols - 1);
    cursor_goto(0, 0);
    show_caret(w);
    if (fg != fg_colour || bg != bg_colour) {
        invalidate(w, nullptr, true);
        update_window(w);
    }
    if (screen != settings.screen) {
        settings.screen = screen;
        toggle_screen_inverse();
    }
    if (charset != settings.charset) {
        if (settings.charset != 0 && terminal_state.small_window) {
            int16_t wanted = settings.charset;
            settings.charset = 0;
            set_window_size(w, false);
            settings.charset = wanted;
        }
        select_charset_font(w);
    }
    if (settings.phone[0][0]) {
        dial_command(w);          // restarts the poll timer itself
        return;
    }
    poll_restart(w);
}

void save_config(Window w) { dialog_box(330, w, MAKECFG); }
void screen_image(Window w) { dialog_box(120, w, SCRCAPTURE); }
void copy(Window w) { if (selection_present()) selection_copy(w); }
void serial_port(Window w) { dialog_box(320, w, CHGCOMM); }
void dialer_setup(Window w) { dialog_box(350, w, CHGDIAL); }
void numbers_setup(Window w) { dialog_box(380, w, CHGPHON); }
void function_keys_setup(Window w) { dialog_box(370, w, CHGFUNC); }

void terminal_setup(Window w)
{
    int16_t screen = settings.screen, charset = settings.charset;
    if (dialog_box(310, w, CHGTERM) != 1)
        return;
    poll_stop(w);
    if (screen != settings.screen) {
        settings.screen = screen;   // the toggle lands on the new value and repaints
        toggle_screen_inverse();
    }
    if (charset != settings.charset)
        select_charset_font(w);
    poll_restart(w);
}

void colours_setup(Window w)
{
    if (dialog_box(360, w, CHGCOLR) != 1)
        return;
    poll_stop(w);
    invalidate(w, nullptr, true);
    update_window(w);
    poll_restart(w);
}

void large_window(Window w) { set_window_size(w, false); }
void small_window(Window w) { set_window_size(w, true); }
void finish_server(Window) { kermit_transfer(no_window, kermit_finish, nullptr, nullptr, true); }

// Opens a transfer dialog with the poll timer stopped: sending or receiving, by protocol.
template <int16_t protocol, int16_t receiving, int template_id>
void transfer_dialog(Window w)
{
    poll_stop(w);
    xfer_receiving = receiving;
    xfer_protocol = Protocol(protocol);
    xfer_aborted = 0;
    dialog_box(template_id, w, receiving ? RECVFIL : XMITFIL);
    modeless_dialog = no_window;
    poll_restart(w);
}

void bplus_toggle(Window w)
{
    if (!bplus_mode) {
        if (bp_activate(w) != 1)
            return;
    } else {
        bp_deactivate();
    }
    bplus_mode = !bplus_mode;
    terminal_state.bplus_enabled = bplus_mode;      // the emulator answers ESC I only while on
    port_keep_nuls(bplus_mode);
    check_menu_item(5080, bplus_mode);
}

constexpr CommandRow rows[] = {
    {1000, open_config},                  // Open...
    {1010, save_config},                  // Save as...
    {1060, stopped<screen_image>},        // Screen Image...
    {1070, stopped<log_toggle>},          // Log File
    {2000, stopped<copy>},                // Copy
    {2010, stopped<clipboard_paste>},     // Paste
    {2020, [](Window) { clipboard_clear(); }},   // Clear
    {3000, terminal_setup},               // Terminal...
    {3010, stopped<serial_port>},         // Serial Port...
    {3020, stopped<dialer_setup>},        // Dialer...
    {3030, stopped<numbers_setup>},       // Numbers...
    {3040, colours_setup},                // Colors...
    {3050, stopped<function_keys_setup>}, // Function Keys...
    {3060, stopped<large_window>},        // Large Window
    {3070, stopped<small_window>},        // Small Window
    {4000, dial_command},                 // Dial...
    {4010, login_command},                // Login
    {4020, hangup_command},               // Hangup
    {4030, number_command},               // Number
    {5000, transfer_dialog<0, 0, 210>},   // Kermit Send...
    {5010, transfer_dialog<0, 1, 211>},   // Kermit Receive...
    {5015, transfer_dialog<4, 1, 212>},   // Kermit Get...
    {5016, stopped<finish_server>},       // Kermit Finish
    {5020, transfer_dialog<1, 0, 220>},   // Xmodem Send...
    {5030, transfer_dialog<1, 1, 221>},   // Xmodem Receive...
    {5040, transfer_dialog<2, 0, 230>},   // Ymodem Send...
    {5050, transfer_dialog<2, 1, 231>},   // Ymodem Receive...
    {5060, transfer_dialog<3, 0, 240>},   // Zmodem Send...
    {5070, transfer_dialog<3, 1, 241>},   // Zmodem Receive...
    {5080, bplus_toggle},                 // B-Plus Protocol
};

}  // namespace

std::span<const CommandRow> subsystem_commands()
{
    return rows;
}
