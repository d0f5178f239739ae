// The commands the other subsystems carry out, one row per menu id.
#include <cstdlib>

#include "config/dialogs.h"
#include "config/setup_dialogs.h"
#include "platform/dialog.h"
#include "resources/ids.h"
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
#include "transfer/protocol.h"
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
    if (dialog_box(dialog_open, w, LOADCFG) != 1)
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

void save_config(Window w) { dialog_box(dialog_save_as, w, MAKECFG); }
void screen_image(Window w) { dialog_box(dialog_screen_image, w, SCRCAPTURE); }
void copy(Window w) { if (selection_present()) selection_copy(w); }
void serial_port(Window w) { dialog_box(dialog_serial_port, w, CHGCOMM); }
void dialer_setup(Window w) { dialog_box(dialog_dialer_setup, w, CHGDIAL); }
void numbers_setup(Window w) { dialog_box(dialog_numbers, w, CHGPHON); }
void function_keys_setup(Window w) { dialog_box(dialog_function_keys, w, CHGFUNC); }

void terminal_setup(Window w)
{
    int16_t screen = settings.screen, charset = settings.charset;
    if (dialog_box(dialog_terminal, w, CHGTERM) != 1)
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
    if (dialog_box(dialog_colours, w, CHGCOLR) != 1)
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
template <Protocol protocol, int16_t receiving, DialogId template_id>
void transfer_dialog(Window w)
{
    poll_stop(w);
    xfer_receiving = receiving;
    xfer_protocol = protocol;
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
    check_menu_item(menu_bplus, bplus_mode);
}

constexpr CommandRow rows[] = {
    {menu_open, open_config},                                                           // Open...
    {menu_save_as, save_config},                                                        // Save as...
    {menu_screen_image, stopped<screen_image>},                                         // Screen Image...
    {menu_log_file, stopped<log_toggle>},                                               // Log File
    {menu_copy, stopped<copy>},                                                         // Copy
    {menu_paste, stopped<clipboard_paste>},                                             // Paste
    {menu_clear, [](Window) { clipboard_clear(); }},                                    // Clear
    {menu_terminal, terminal_setup},                                                    // Terminal...
    {menu_serial_port, stopped<serial_port>},                                           // Serial Port...
    {menu_dialer_setup, stopped<dialer_setup>},                                         // Dialer...
    {menu_numbers, stopped<numbers_setup>},                                             // Numbers...
    {menu_colours, colours_setup},                                                      // Colors...
    {menu_function_keys, stopped<function_keys_setup>},                                 // Function Keys...
    {menu_large_window, stopped<large_window>},                                         // Large Window
    {menu_small_window, stopped<small_window>},                                         // Small Window
    {menu_dial, dial_command},                                                          // Dial...
    {menu_login, login_command},                                                        // Login
    {menu_hangup, hangup_command},                                                      // Hangup
    {menu_number, number_command},                                                      // Number
    {menu_kermit_send, transfer_dialog<Protocol::kermit, 0, dialog_kermit_send>},       // Kermit Send...
    {menu_kermit_receive, transfer_dialog<Protocol::kermit, 1, dialog_kermit_receive>}, // Kermit Receive...
    {menu_kermit_get, transfer_dialog<Protocol::kermit_get, 1, dialog_kermit_get>},     // Kermit Get...
    {menu_kermit_finish, stopped<finish_server>},                                       // Kermit Finish
    {menu_xmodem_send, transfer_dialog<Protocol::xmodem, 0, dialog_xmodem_send>},       // Xmodem Send...
    {menu_xmodem_receive, transfer_dialog<Protocol::xmodem, 1, dialog_xmodem_receive>}, // Xmodem Receive...
    {menu_ymodem_send, transfer_dialog<Protocol::ymodem, 0, dialog_ymodem_send>},       // Ymodem Send...
    {menu_ymodem_receive, transfer_dialog<Protocol::ymodem, 1, dialog_ymodem_receive>}, // Ymodem Receive...
    {menu_zmodem_send, transfer_dialog<Protocol::zmodem, 0, dialog_zmodem_send>},       // Zmodem Send...
    {menu_zmodem_receive, transfer_dialog<Protocol::zmodem, 1, dialog_zmodem_receive>}, // Zmodem Receive...
    {menu_bplus, bplus_toggle},                                                         // B-Plus Protocol
};

}  // namespace

std::span<const CommandRow> subsystem_commands()
{
    return rows;
}
