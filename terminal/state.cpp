// The one TerminalState and its start-up values.
#include "terminal/state.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include "terminal/charsets.h"

TerminalState terminal_state;

void terminal_init()
{
    TerminalState &t = terminal_state;
    for (auto &line : t.line_store) std::fill_n(line.cells, line_cells, BLANK_CELL);
    for (auto &line : t.history_store) std::fill_n(line.cells, line_cells, BLANK_CELL);
    for (auto &line : t.line_store) std::fill_n(line.colours, line_cells, CellColours{});
    for (auto &line : t.history_store) std::fill_n(line.colours, line_cells, CellColours{});
    std::iota(t.line_table.begin(), t.line_table.end(), uint8_t(0));
    std::iota(t.history_table.begin(), t.history_table.end(), uint8_t(0));
    t.lin_attr.fill(0);
    t.history_count = 0;
    for (int c = 0; c < line_cells; ++c) t.tab_stops[c] = c > 0 && c % 8 == 0;
    t.cursor_row = t.cursor_col = 0;
    t.wrap_pending = false;
    t.top_margin = 0;
    t.bottom_margin = standard_rows - 1;
    t.screen_rows = standard_rows;
    t.screen_cols = 80;
    t.cols132 = false;
    t.maximised_cols = 0;

    t.escape_length = 0;
    std::memset(t.escape_buffer, 0, sizeof t.escape_buffer);
    t.dcs_active = false;
    std::memset(t.dcs_buffer, 0, sizeof t.dcs_buffer);
    t.dcs_length = 0;
    t.run_length = 0;
    t.utf8_decoder.reset();
    std::memset(t.csi_params, 0, sizeof t.csi_params);
    std::memset(t.csi_values, 0, sizeof t.csi_values);
    t.csi_count = 1;
    t.display_controls = false;

    t.insert_mode = t.origin_mode = t.cursor_keys_app = t.keypad_app = t.newline_mode = false;
    t.auto_repeat = t.cursor_visible = true;
    t.sgr_attr = t.protect_attr = 0;
    t.pen = {};
    t.saved_cursor = SavedCursor{};
    t.saved_valid = false;
    t.ansi_saved_row = t.ansi_saved_col = -1;

    t.font_underlined.fill(false);
    t.drawing_inverse = false;
    t.small_window = false;
    t.display_height = 480;
    t.display_colours = 16;
    reset_character_sets();
    t.saved_cursor.g_fonts = t.g_fonts;

    t.screen_held = false;
    constexpr uint8_t udk_keys[udk_count] = {17, 18, 19, 20, 21, 23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
    for (int i = 0; i < udk_count; ++i) t.udk_table[i] = UdkEntry{udk_keys[i], {}, 0};
    t.udk_total = 0;

    std::strcpy(t.csi_prefix, "\x1b[");
    std::strcpy(t.ss3_prefix, "\x1bO");
    t.seven_bit_replies = true;
    t.printer_controller = t.auto_print = false;
    t.vt52_return_terminal = vt200;
    t.bplus_enabled = false;
}
