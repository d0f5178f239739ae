// Control ids of the transfer dialogs, shared by the dialogs, the engines' progress and the tests.
#pragma once

enum : int {
    id_start = 1,
    id_cancel_abort = 2,
    id_file_name = 2102,
    id_byte_count = 2104,
    id_percent = 2105,           // the percent label beside the bar
    id_progress_bar = 2106,
    id_message = 2108,
    id_option_a = 2110,
    id_option_b = 2111,
    id_minimize = 2112,
    id_option_check = 2113,      // finish the server after, or YMODEM streaming; excludes disconnect
    id_disconnect = 2114,
    id_elapsed = 2115,
    id_files = 2116,
};
