// The ids of the main window's menu items and of the dialog templates, shared by the resources
// and the code that acts on them.
#pragma once

// Gives menu items and dialogs the numbers by which the resource tables and the code acting on
// them refer to each other. MenuId values go into the rows of menu.cpp, DialogId values into the
// dialog tables, where find_dialog_template compares them. A number changed here reaches both
// sides on rebuilding, as long as they use the name.
enum MenuId : int {
    // Each separator row in menu.cpp carries this 0, so it identifies no single item.
    menu_separator = 0,
    // File
    menu_open = 1000,
    menu_save_as = 1010,
    menu_screen_image = 1060,
    menu_log_file = 1070,
    menu_exit = 1080,
    menu_about = 1090,
    // Edit
    menu_copy = 2000,
    menu_paste = 2010,
    menu_clear = 2020,
    // Setup
    menu_terminal = 3000,
    menu_serial_port = 3010,
    menu_dialer_setup = 3020,
    menu_numbers = 3030,
    menu_colours = 3040,
    menu_function_keys = 3050,
    menu_large_window = 3060,
    menu_small_window = 3070,
    // Modem
    menu_dial = 4000,
    menu_login = 4010,
    menu_hangup = 4020,
    menu_number = 4030,
    // Transfer
    menu_kermit_send = 5000,
    menu_kermit_receive = 5010,
    menu_kermit_get = 5015,
    menu_kermit_finish = 5016,
    menu_xmodem_send = 5020,
    menu_xmodem_receive = 5030,
    menu_ymodem_send = 5040,
    menu_ymodem_receive = 5050,
    menu_zmodem_send = 5060,
    menu_zmodem_receive = 5070,
    menu_bplus = 5080,
};

// find_dialog_template stops at the first match, so two dialogs with one value would leave the
// later one unreachable.
enum DialogId : int {
    dialog_about = 110,
    dialog_screen_image = 120,
    dialog_file_select = 200,
    dialog_kermit_send = 210,
    dialog_kermit_receive = 211,
    dialog_kermit_get = 212,
    dialog_xmodem_send = 220,
    dialog_xmodem_receive = 221,
    dialog_ymodem_send = 230,
    dialog_ymodem_receive = 231,
    dialog_zmodem_send = 240,
    dialog_zmodem_receive = 241,
    dialog_bplus = 250,
    dialog_terminal = 310,
    dialog_serial_port = 320,
    dialog_save_as = 330,
    dialog_open = 340,
    dialog_dialer_setup = 350,
    dialog_colours = 360,
    dialog_function_keys = 370,
    dialog_numbers = 380,
    dialog_dialer = 410,
    dialog_phone_numbers = 420,
};
