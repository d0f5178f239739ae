// The menu resource of the main window.
#include "resources/menu.h"

namespace {

// Describes the main window's menu as nested constant tables: popups, and under each popup its
// items with id, text and starting state. main_menu returns a span over the popups, each of which
// holds a span over its item array, so a reader walks both levels without separate counts. The two
// flags after an item's text are greyed and checked, in that order.
constexpr MenuItem file_items[] = {
    {menu_open, "&Open...", false, false},
    {menu_save_as, "&Save as...", true, false},
    {menu_separator, nullptr, false, false},
    {menu_screen_image, "Screen &Image...", false, false},
    {menu_log_file, "&Log File", true, false},
    {menu_separator, nullptr, false, false},
    {menu_exit, "&Exit", false, false},
    {menu_about, "&About WinORX...", false, false},
};
constexpr MenuItem edit_items[] = {
    {menu_copy, "&Copy", false, false},
    {menu_paste, "&Paste", false, false},
    {menu_clear, "C&lear", false, false},
};
// Large Window is the one item of the whole menu that starts checked. The table is constant, so a
// later change of window size cannot be recorded here.
constexpr MenuItem setup_items[] = {
    {menu_terminal, "&Terminal...", false, false},
    {menu_serial_port, "Serial &Port...", false, false},
    {menu_separator, nullptr, false, false},
    {menu_dialer_setup, "&Dialer...", false, false},
    {menu_numbers, "&Numbers...", false, false},
    {menu_separator, nullptr, false, false},
    {menu_colours, "&Colors...", false, false},
    {menu_function_keys, "&Function Keys...", false, false},
    {menu_separator, nullptr, false, false},
    {menu_large_window, "&Large Window", false, true},
    {menu_small_window, "&Small Window", false, false},
};
// All four start greyed, so they stay unavailable until code changes the state of the live menu.
constexpr MenuItem modem_items[] = {
    {menu_dial, "&Dial...", true, false},
    {menu_login, "&Login", true, false},
    {menu_hangup, "&Hangup", true, false},
    {menu_number, "&Number", true, false},
};
// Every item except the separators starts greyed.
constexpr MenuItem transfer_items[] = {
    {menu_kermit_send, "Kermit Send...", true, false},
    {menu_kermit_receive, "Kermit Receive...", true, false},
    {menu_kermit_get, "Kermit Get...", true, false},
    {menu_kermit_finish, "Kermit Finish", true, false},
    {menu_separator, nullptr, false, false},
    {menu_xmodem_send, "Xmodem Send...", true, false},
    {menu_xmodem_receive, "Xmodem Receive...", true, false},
    {menu_separator, nullptr, false, false},
    {menu_ymodem_send, "Ymodem Send...", true, false},
    {menu_ymodem_receive, "Ymodem Receive...", true, false},
    {menu_separator, nullptr, false, false},
    {menu_zmodem_send, "Zmodem Send...", true, false},
    {menu_zmodem_receive, "Zmodem Receive...", true, false},
    {menu_separator, nullptr, false, false},
    {menu_bplus, "B-Plus Protocol", true, false},
};
// Each item array converts to a span that takes its length from the array, so a new item needs no
// count changed.
constexpr MenuPopup popups[] = {
    {"&File", file_items},
    {"&Edit", edit_items},
    {"&Setup", setup_items},
    {"&Modem", modem_items},
    {"&Transfer", transfer_items},
};

}  // namespace

std::span<const MenuPopup> main_menu()
{
    return popups;
}
