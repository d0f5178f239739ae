// The emulator's single state record, and the cell, line and font types it is built from.
#pragma once

#include <array>
#include <cstdint>
#include "settings/settings.h"
#include "terminal/utf8_decoder.h"

// A screen cell: the character in the low 21 bits (the byte as received, or in UTF-8 mode a code
// point), and the attribute bits above it.
using Cell = uint32_t;
static_assert(sizeof(Cell) == 4, "132-cell lines stay small");

constexpr Cell CELL_CHAR = 0x1FFFFF;
constexpr Cell ATTR_REVERSE = 1u << 21;     // SGR 7
constexpr Cell ATTR_BOLD = 1u << 22;        // SGR 1
constexpr Cell ATTR_BLINK = 1u << 23;       // SGR 5, recorded, never shown blinking
constexpr Cell ATTR_UNDERLINE = 1u << 24;   // SGR 4
constexpr Cell ATTR_SPECIAL = 1u << 25;     // written while a special-graphics font was in use
constexpr Cell ATTR_PROTECTED = 1u << 26;   // written under DECSCA; selective erase leaves it
constexpr Cell ATTR_UNICODE = 1u << 27;     // the character is a code point from 0x80 (UTF-8 mode)
constexpr Cell ATTR_WIDE = 1u << 28;        // the left half of a wide character
constexpr Cell ATTR_WIDE_TAIL = 1u << 29;   // the right half: no character of its own
constexpr Cell ATTR_CLUSTER = 1u << 30;     // the character is a cluster number (base and marks)
constexpr Cell SGR_BITS = ATTR_REVERSE | ATTR_BOLD | ATTR_BLINK | ATTR_UNDERLINE;
constexpr Cell CHARACTER_BITS = CELL_CHAR | ATTR_UNICODE | ATTR_WIDE | ATTR_WIDE_TAIL | ATTR_CLUSTER;
constexpr Cell BLANK_CELL = 0x0020;

constexpr int line_cells = 132;       // every line, whatever the column mode
constexpr int max_rows = 48;          // slots of the line table (maximised window)
constexpr int standard_rows = 24;
constexpr int history_size = 50;
constexpr int max_params = 16;
constexpr int param_chars = 20;
constexpr int escape_size = 256;
constexpr int dcs_size = 512;
constexpr int udk_count = 15;
constexpr int udk_string_size = 256;
constexpr int udk_total_limit = 255;

// Line sizes kept in lin_attr, tested by bit.
constexpr uint8_t LINE_DOUBLE_WIDTH = 0x01;
constexpr uint8_t LINE_DOUBLE_HEIGHT = 0x02;
constexpr uint8_t LINE_LOWER_HALF = 0x04;

// A cell's colours: 0 is the window's colour (the Colors dialog's), else COLOUR_SET | 0xRRGGBB.
// Only colours=cell gives cells colours of their own.
constexpr uint32_t COLOUR_SET = 0x1000000;
struct CellColours {
    uint32_t fg = 0, bg = 0;
    bool operator==(const CellColours &) const = default;
};

struct ScreenLine {
    Cell cells[line_cells];
    CellColours colours[line_cells];
};
static_assert(sizeof(ScreenLine) == 1584);

// The fonts of the large and small window. Odd values are the special-graphics variants; the
// drawing side maps each to a platform font (face, cell size and variant code of font_variant_code).
enum class FontId : uint8_t {
    normal, special, bold, bold_special,
    normal132, special132,
    dw_normal, dw_special, dh_normal, dh_special,
    dw132_normal, dw132_special, dh132_normal, dh132_special,
    small_normal, small_special,
    oem_fixed, system,          // the one font of charset IBM / ANSI
};
constexpr int font_count = 18;
constexpr int large_font_count = 14;   // the fonts made at start-up

enum Terminal : int16_t { vt200 = 0, vt100 = 1, vt52 = 2 };
enum Charset : int16_t { charset_dec = 0, charset_ibm = 1, charset_ansi = 2 };

struct SavedCursor {
    int16_t col = 0, row = 0;
    Cell sgr_attr = 0;
    uint8_t gl_set = 0, gr_set = 2;
    std::array<FontId, 4> g_fonts{};
    uint8_t wrap = 0, origin_mode = 0;
    Cell protect_attr = 0;
    CellColours pen;
};

struct UdkEntry {
    uint8_t key;                        // DEC key number: 17-21, 23-26, 28, 29, 31-34
    char text[udk_string_size + 1];
    uint8_t locked;
};

struct TerminalState {
    // Screen: slot r of line_table holds the index in line_store of the line shown at row r.
    std::array<ScreenLine, max_rows> line_store;
    std::array<uint8_t, max_rows> line_table;
    std::array<uint8_t, max_rows> lin_attr;
    // Scrollback: history_table[0] is the oldest captured line, [49] the newest.
    std::array<ScreenLine, history_size> history_store;
    std::array<uint8_t, history_size> history_table;
    int16_t history_count;
    std::array<uint8_t, line_cells> tab_stops;
    int16_t cursor_row, cursor_col;
    bool wrap_pending;
    int16_t top_margin, bottom_margin;
    int16_t screen_rows, screen_cols;
    bool cols132;
    int16_t maximised_cols;             // columns of the maximised window at the single cell width

    // Parser
    int16_t escape_length;
    uint8_t escape_buffer[escape_size];
    bool dcs_active;
    char dcs_buffer[dcs_size + 1];
    int16_t dcs_length;
    uint8_t text_run[line_cells];
    int16_t run_length;
    Utf8Decoder utf8_decoder;
    char csi_params[max_params][param_chars + 1];
    int16_t csi_values[max_params];     // each parameter's leading digits (after a '?') as a number
    int16_t csi_count;
    bool display_controls;

    // Modes
    bool insert_mode, origin_mode, cursor_keys_app, keypad_app, newline_mode;
    bool auto_repeat, cursor_visible;
    Cell sgr_attr, protect_attr;
    CellColours pen;                    // the colours characters are written and cells erased with
    SavedCursor saved_cursor;
    bool saved_valid;
    int16_t ansi_saved_row, ansi_saved_col;

    // Character sets and fonts
    std::array<FontId, 4> g_fonts;
    uint8_t gl_set, gr_set;
    Cell special_attr;
    FontId font_in_use;
    std::array<bool, font_count> font_underlined;
    bool drawing_inverse;

    // Keyboard state the host changes
    bool screen_held;
    std::array<UdkEntry, udk_count> udk_table;
    int16_t udk_total;

    // Replies and printer modes
    char csi_prefix[3], ss3_prefix[3];
    bool seven_bit_replies;
    bool printer_controller, auto_print;
    int16_t vt52_return_terminal;

    // Facts about the window the shell keeps up to date
    bool small_window;
    int16_t display_height;             // pixels
    int display_colours;
    bool bplus_enabled;
};

extern TerminalState terminal_state;

// Start-up state: blank lines and scrollback, default tab stops, modes, fonts and prefixes.
void terminal_init();

inline ScreenLine &row_line(int row)
{
    return terminal_state.line_store[terminal_state.line_table[row]];
}
inline Cell *row_cells(int row)
{
    return row_line(row).cells;
}
inline bool charset_is_dec() { return settings.charset == charset_dec; }
