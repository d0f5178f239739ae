// Control functions: C0 controls, escape functions and control sequences that edit the screen.
#include "terminal/controls.h"

#include <algorithm>
#include <array>
#include "terminal/charsets.h"
#include "terminal/colours.h"
#include "terminal/display.h"
#include "terminal/host.h"
#include "terminal/parser.h"
#include "terminal/reports.h"
#include "terminal/screen.h"
#include "terminal/text.h"

namespace {

TerminalState &t = terminal_state;

bool printing() { return t.printer_controller || t.auto_print; }
int count_param() { return std::max(param(0), 1); }
int last_col() { return t.screen_cols - 1; }
int last_row() { return t.screen_rows - 1; }

void scroll_up_region()
{
    scroll_region(t.top_margin, 0, t.bottom_margin, last_col(), 1, 0);
}

// ---- C0 controls

void back_space()
{
    TerminalHost &host = terminal_host();
    if (printing() && host.printer_column() > 0) host.set_printer_column(host.printer_column() - 1);
    if (!t.printer_controller && t.cursor_col > 0) cursor_goto(t.cursor_row, t.cursor_col - 1);
    t.wrap_pending = false;
}

int next_tab_stop(int col, int limit)
{
    for (int c = col + 1; c < std::min(limit, line_cells); ++c)
        if (t.tab_stops[c]) return c;
    return limit - 1;
}

void horizontal_tab()
{
    TerminalHost &host = terminal_host();
    if (printing()) host.set_printer_column(std::max(next_tab_stop(host.printer_column(), host.page_width()), 0));
    if (t.printer_controller) return;
    int target = next_tab_stop(t.cursor_col, t.screen_cols);
    // At the last column there is nowhere to go; inserting there would lose its character.
    if (t.insert_mode && target > t.cursor_col) insert_chars(target - t.cursor_col);
    cursor_goto(t.cursor_row, target);
}

// IND; LF, VT and FF act the same way, and return to column 0 with the newline mode.
void index_down(bool to_column0)
{
    if (t.cursor_row == t.bottom_margin || (t.cursor_row > t.bottom_margin && t.cursor_row == last_row())) {
        scroll_up_region();
        if (to_column0) cursor_goto(t.cursor_row, 0);
        select_line_font(t.lin_attr[t.cursor_row] != 0);
    } else {
        cursor_goto(t.cursor_row + 1, to_column0 ? 0 : t.cursor_col);
    }
    t.wrap_pending = false;
}

void line_feed()
{
    if (printing()) terminal_host().printer_line_feed();
    if (!t.printer_controller) index_down(t.newline_mode);
}

void next_line()
{
    if (t.cursor_row == t.bottom_margin || (t.cursor_row > t.bottom_margin && t.cursor_row == last_row())) {
        cursor_goto(t.bottom_margin, 0);
        scroll_up_region();
        select_line_font(false);
    } else {
        cursor_goto(t.cursor_row + 1, 0);
    }
    t.wrap_pending = false;
}

void reverse_index()
{
    if (t.cursor_row == t.top_margin || (t.cursor_row < t.top_margin && t.cursor_row == 0)) {
        scroll_region(t.top_margin, 0, t.bottom_margin, last_col(), 1, 1);
        select_line_font(false);
    } else {
        cursor_goto(t.cursor_row - 1, t.cursor_col);
    }
    t.wrap_pending = false;
}

void carriage_return()
{
    if (printing()) terminal_host().set_printer_column(0);
    if (!t.printer_controller) cursor_goto(t.cursor_row, 0);
    t.wrap_pending = false;
}

void bell()
{
    if (!t.printer_controller) terminal_display().bell(settings.bell != 0);
}

void enquiry()
{
    if (settings.answerback[0]) terminal_host().reply_paced(settings.answerback);
}

void substitute()
{
    const uint8_t error_glyph = 0xA8;
    write_text(&error_glyph, 1);
    end_sequence();
}

// ---- Escape functions

void save_cursor()
{
    SavedCursor &s = t.saved_cursor;
    s.col = t.cursor_col;
    s.row = t.cursor_row;
    s.sgr_attr = t.sgr_attr;
    s.pen = t.pen;
    s.gl_set = t.gl_set;
    s.gr_set = t.gr_set;
    s.g_fonts = t.g_fonts;
    s.wrap = uint8_t(settings.wrap);
    s.origin_mode = t.origin_mode;
    s.protect_attr = t.protect_attr;
    t.saved_valid = true;
}

void restore_cursor()
{
    const SavedCursor &s = t.saved_cursor;
    int row = 0, col = 0;
    if (!t.saved_valid) {
        t.wrap_pending = false;
        t.sgr_attr = 0;
        t.pen = {};
        update_drawing_colours();
        reset_character_sets();
        set_underline_font(false);
        set_bold_font(false);
        settings.wrap = 0;
        t.origin_mode = false;
        t.protect_attr = 0;
    } else {
        Cell before = t.sgr_attr;
        t.sgr_attr = s.sgr_attr;
        t.pen = s.pen;
        t.gl_set = s.gl_set;
        t.gr_set = s.gr_set;
        t.g_fonts = s.g_fonts;
        use_font(t.g_fonts[t.gl_set]);
        update_drawing_colours();
        if ((before ^ t.sgr_attr) & ATTR_UNDERLINE) set_underline_font(t.sgr_attr & ATTR_UNDERLINE);
        if ((before ^ t.sgr_attr) & ATTR_BOLD) set_bold_font(t.sgr_attr & ATTR_BOLD);
        settings.wrap = s.wrap;
        t.origin_mode = s.origin_mode;
        t.protect_attr = s.protect_attr;
        row = s.row;
        col = s.col;
    }
    cursor_goto(row, col);
}

void line_size(uint8_t digit)
{
    if (!charset_is_dec()) return;
    uint8_t old_attr = t.lin_attr[t.cursor_row], attr = old_attr;
    switch (digit) {
    case '3': attr = LINE_DOUBLE_WIDTH | LINE_DOUBLE_HEIGHT; break;
    case '4': attr = LINE_DOUBLE_WIDTH | LINE_DOUBLE_HEIGHT | LINE_LOWER_HALF; break;
    case '5': attr = 0; break;
    case '6': attr = LINE_DOUBLE_WIDTH; break;
    default: return;
    }
    t.lin_attr[t.cursor_row] = attr;
    if (attr != 0 && attr != old_attr && !t.small_window) {
        select_line_font(true);
        int half = t.cols132 ? 66 : 40;
        split_wide_at(t.cursor_row, half);
        split_wide_at(t.cursor_row, 2 * half);
        ScreenLine &line = row_line(t.cursor_row);
        std::fill(line.cells + half, line.cells + 2 * half, BLANK_CELL);
        std::fill(line.colours + half, line.colours + 2 * half, CellColours{});
        repaint_cursor_line();
    } else if (attr == 0 && old_attr != 0 && !t.small_window) {
        select_line_font(false);
        repaint_cursor_line();
    }
    cursor_goto(t.cursor_row, t.cursor_col);
}

void screen_alignment()
{
    if (!charset_is_dec()) return;
    for (int r = 0; r < t.screen_rows; ++r) {
        std::fill_n(row_cells(r), line_cells, Cell('E'));
        std::fill_n(row_line(r).colours, line_cells, CellColours{});
    }
    terminal_display().rows_damaged(0, last_row());
    t.wrap_pending = false;
    cursor_goto(0, 0);
}

// ---- Control sequences

void cursor_up()
{
    cursor_goto(std::max(t.cursor_row - count_param(), int(t.top_margin)), t.cursor_col);
    t.wrap_pending = false;
}

void cursor_down()
{
    cursor_goto(std::min(t.cursor_row + count_param(), int(t.bottom_margin)), t.cursor_col);
    t.wrap_pending = false;
}

void cursor_forward()
{
    cursor_goto(t.cursor_row, std::min(t.cursor_col + count_param(), last_col()));
}

void cursor_backward()
{
    cursor_goto(t.cursor_row, std::max(t.cursor_col - count_param(), 0));
    t.wrap_pending = false;
}

void cursor_position()
{
    int row = std::max(param(0) - 1, 0);
    int col = std::max(param(1) - 1, 0);
    if (t.origin_mode) row = std::min(row + t.top_margin, int(t.bottom_margin));
    else row = std::min(row, last_row());
    cursor_goto(row, std::min(col, last_col()));
    t.wrap_pending = false;
}

// DECSED and DECSEL: blanks the characters of unprotected cells, keeping their attributes.
void selective_erase_cells(int row, int from, int to)
{
    Cell *cells = row_cells(row);
    for (int c = from; c <= to; ++c)
        if (!(cells[c] & ATTR_PROTECTED)) cells[c] = (cells[c] & ~CHARACTER_BITS) | ' ';
}

void selective_erase_display(int how)
{
    int row = t.cursor_row, col = t.cursor_col;
    switch (how) {
    case 0:
        selective_erase_cells(row, col, line_cells - 1);
        for (int r = row + 1; r < t.screen_rows; ++r) selective_erase_cells(r, 0, line_cells - 1);
        terminal_display().rows_damaged(row, last_row());
        break;
    case 1:
        for (int r = 0; r < row; ++r) selective_erase_cells(r, 0, line_cells - 1);
        selective_erase_cells(row, 0, col);
        terminal_display().rows_damaged(0, row);
        break;
    case 2:
        for (int r = 0; r < t.screen_rows; ++r) selective_erase_cells(r, 0, line_cells - 1);
        terminal_display().rows_damaged(0, last_row());
        break;
    default: break;
    }
}

void selective_erase_line(int how)
{
    int row = t.cursor_row;
    if (how == 0) selective_erase_cells(row, t.cursor_col, line_cells - 1);
    else if (how == 1) selective_erase_cells(row, 0, t.cursor_col);
    else if (how == 2) selective_erase_cells(row, 0, line_cells - 1);
    else return;
    terminal_display().rows_damaged(row, row);
}

void single_size_cursor_line()
{
    t.lin_attr[t.cursor_row] = 0;
    select_line_font(false);
}

void erase_in_display()
{
    if (param_lead(0) == '?') return selective_erase_display(private_param(0));
    int row = t.cursor_row, col = t.cursor_col;
    switch (param(0)) {
    case 0:
        if (col == 0) single_size_cursor_line();
        erase_rect(row, col, row, last_col());
        if (row < last_row()) scroll_region(row + 1, 0, last_row(), last_col(), 0, 0);
        break;
    case 1:
        if (col >= last_col()) single_size_cursor_line();
        if (row > 0) scroll_region(0, 0, row - 1, last_col(), 0, 0);
        scroll_region(row, 0, row, col, 0, 0);
        break;
    case 2:
        scroll_rect(0, 0, last_row(), last_col(), 0, 0);
        std::fill_n(t.lin_attr.begin(), t.screen_rows, 0);
        select_line_font(false);
        if (settings.charset == charset_ibm) {
            cursor_goto(t.top_margin, 0);
            t.wrap_pending = false;
        }
        break;
    default: break;
    }
}

void erase_in_line()
{
    if (param_lead(0) == '?') return selective_erase_line(private_param(0));
    int row = t.cursor_row, col = t.cursor_col;
    switch (param(0)) {
    case 0: erase_rect(row, col, row, last_col()); break;
    case 1: scroll_rect(row, 0, row, col, 0, 0); break;
    case 2: scroll_rect(row, 0, row, last_col(), 0, 0); break;
    default: break;
    }
}

// IL and DL: only inside the scrolling region; a count reaching the margin erases instead.
void insert_or_delete_lines(bool insert)
{
    if (t.cursor_row < t.top_margin || t.cursor_row > t.bottom_margin) return;
    int n = count_param();
    if (t.cursor_row == t.bottom_margin || n >= t.bottom_margin - t.cursor_row + 1) n = 0;
    scroll_region(t.cursor_row, 0, t.bottom_margin, last_col(), n, insert ? 1 : 0);
    cursor_goto(t.cursor_row, 0);
    t.wrap_pending = false;
    select_line_font(!insert && t.lin_attr[t.cursor_row] != 0);
}

void delete_characters()
{
    delete_chars(param(0));
    t.wrap_pending = false;
}

void erase_characters()
{
    int n = count_param();
    scroll_rect(t.cursor_row, t.cursor_col, t.cursor_row, std::min(t.cursor_col + n - 1, last_col()), 0, 0);
}

void tab_clear()
{
    int how = param(0);
    if (how == 0) t.tab_stops[t.cursor_col] = 0;
    else if (how == 3) t.tab_stops.fill(0);
}

void set_private_mode(int mode, bool on)
{
    switch (mode) {
    case 1: t.cursor_keys_app = on; break;                       // DECCKM
    case 2: if (!on) enter_vt52(); break;                        // DECANM
    case 3: set_column_mode(on ? 132 : 80); break;               // DECCOLM
    case 4: settings.scroll = on ? 1 : 0; break;                 // DECSCLM
    case 5: if ((settings.screen != 0) != on) toggle_screen_inverse(); break;   // DECSCNM
    case 6:                                                      // DECOM
        t.origin_mode = on;
        cursor_goto(on ? t.top_margin : 0, 0);
        t.wrap_pending = false;
        break;
    case 7: settings.wrap = on ? 1 : 0; break;                   // DECAWM
    case 8: t.auto_repeat = on; break;                           // DECARM
    case 25:                                                     // DECTCEM
        t.cursor_visible = on;
        terminal_display().caret_shown(on);
        break;
    default: break;                                              // DECPFF, DECPEX and the rest
    }
}

void set_ansi_mode(int mode, bool on)
{
    switch (mode) {
    case 4: t.insert_mode = on; break;                           // IRM
    case 12: settings.echo = on ? 0 : 1; break;                  // SRM
    case 20: t.newline_mode = on; break;                         // LNM
    default: break;
    }
}

void set_modes(bool on)
{
    bool private_seen = false;
    for (int i = 0; i < t.csi_count; ++i) {
        char lead = param_lead(i);
        if (lead == '?') private_seen = true;
        else if (lead < '0' || lead > '9') continue;   // a private mode that matches none
        if (private_seen) set_private_mode(private_param(i), on);
        else set_ansi_mode(param(i), on);
    }
}

// An extended colour of SGR 38 or 48 at parameter i: "5;n" or "2;r;g;b" after it. Returns how
// many parameters the form takes after i (all the rest when it is incomplete or unknown), so that
// they are never read as renditions; colour is 0 when there is none to take.
int extended_colour(int i, uint32_t &colour)
{
    colour = 0;
    int form = param(i + 1);
    if (form == 5 && i + 2 < t.csi_count) {
        if (param(i + 2) <= 255) colour = COLOUR_SET | palette_rgb(param(i + 2));
        return 2;
    }
    if (form == 2 && i + 4 < t.csi_count) {
        auto level = [](int p) { return uint32_t(std::min(param(p), 255)); };
        colour = COLOUR_SET | level(i + 2) << 16 | level(i + 3) << 8 | level(i + 4);
        return 4;
    }
    return t.csi_count - i - 1;
}

// With colours=cell, SGR v as a colour of the pen; false when v is no colour parameter.
bool set_pen_colour(int v)
{
    if (v >= 30 && v <= 37) t.pen.fg = COLOUR_SET | palette_rgb(v - 30);
    else if (v >= 40 && v <= 47) t.pen.bg = COLOUR_SET | palette_rgb(v - 40);
    else if (v >= 90 && v <= 97) t.pen.fg = COLOUR_SET | palette_rgb(v - 90 + 8);
    else if (v >= 100 && v <= 107) t.pen.bg = COLOUR_SET | palette_rgb(v - 100 + 8);
    else if (v == 39) t.pen.fg = 0;
    else if (v == 49) t.pen.bg = 0;
    else return false;
    return true;
}

void select_graphic_rendition()
{
    // SGR colour 30+i / 40+i to the colour numbers of the settings.
    constexpr int8_t sgr_colour[8] = {black, red, green, brown, blue, magenta, cyan, white};
    const bool cell_colours = settings.colours == 1;
    Cell before = t.sgr_attr;
    int fg = -1, bg = -1;
    bool colour = false;
    for (int i = 0; i < t.csi_count; ++i) {
        int v = param(i);
        if (cell_colours && set_pen_colour(v)) continue;
        switch (v) {
        case 0: t.sgr_attr = 0, t.pen = {}; break;
        case 1: t.sgr_attr |= ATTR_BOLD; break;
        case 4: t.sgr_attr |= ATTR_UNDERLINE; break;
        case 5: t.sgr_attr |= ATTR_BLINK; break;
        case 7: t.sgr_attr |= ATTR_REVERSE; break;
        case 22: t.sgr_attr &= Cell(~ATTR_BOLD); break;
        case 24: t.sgr_attr &= Cell(~ATTR_UNDERLINE); break;
        case 25: t.sgr_attr &= Cell(~ATTR_BLINK); break;
        case 27: t.sgr_attr &= Cell(~ATTR_REVERSE); break;
        case 38: case 48: {
            uint32_t extended;
            i += extended_colour(i, extended);
            if (cell_colours && extended) (v == 38 ? t.pen.fg : t.pen.bg) = extended;
            break;
        }
        default:
            if (v >= 30 && v <= 37) fg = sgr_colour[v - 30], colour = true;
            else if (v >= 40 && v <= 47) bg = sgr_colour[v - 40], colour = true;
            break;
        }
    }
    Cell changed = before ^ t.sgr_attr;
    if (colour) set_colours(fg, bg);
    if (changed & ATTR_REVERSE) update_drawing_colours();
    if (changed & ATTR_UNDERLINE) set_underline_font(t.sgr_attr & ATTR_UNDERLINE);
    if (changed & ATTR_BOLD) set_bold_font(t.sgr_attr & ATTR_BOLD);
}

void select_character_protection()
{
    if (settings.terminal != vt200) return;
    int v = param(0);
    if (v == 1) t.protect_attr = ATTR_PROTECTED;
    else if (v == 0 || v == 2) t.protect_attr = 0;
}

void set_margins()
{
    int top = param(0) > 0 ? param(0) - 1 : 0;
    int bottom = param(1) > 0 ? param(1) - 1 : last_row();
    bottom = std::min(bottom, last_row());
    if (top >= bottom) {
        top = 0;
        bottom = last_row();
    }
    t.top_margin = int16_t(top);
    t.bottom_margin = int16_t(bottom);
    cursor_goto(t.origin_mode ? t.top_margin : 0, 0);
    t.wrap_pending = false;
}

void save_ansi_cursor()
{
    t.ansi_saved_row = t.cursor_row;
    t.ansi_saved_col = t.cursor_col;
}

void restore_ansi_cursor()
{
    if (t.ansi_saved_row != -1 && t.ansi_saved_col != -1) cursor_goto(t.ansi_saved_row, t.ansi_saved_col);
}

// A control sequence is told apart by its private leader ('<'..'?' opening the parameters), its
// intermediate (0x20-0x2F; at most one is used) and its final byte; a combination that no row
// names is ignored, so that the many look-alikes hosts send (DECRQM, modifyOtherKeys, ...) change
// nothing.
struct CsiRow { char leader; char intermediate; uint8_t final_byte; void (*act)(); };
constexpr CsiRow csi_rows[] = {
    {0, 0, '@', [] { insert_chars(param(0)); }},     // ICH  ECMA-48 8.3.64
    {0, 0, 'A', cursor_up},                          // CUU  ECMA-48 8.3.22
    {0, 0, 'B', cursor_down},                        // CUD  ECMA-48 8.3.19
    {0, 0, 'C', cursor_forward},                     // CUF  ECMA-48 8.3.20
    {0, 0, 'D', cursor_backward},                    // CUB  ECMA-48 8.3.18
    {0, 0, 'H', cursor_position},                    // CUP  ECMA-48 8.3.21
    {0, 0, 'f', cursor_position},                    // HVP  ECMA-48 8.3.63
    {0, 0, 'J', erase_in_display},                   // ED   ECMA-48 8.3.39
    {'?', 0, 'J', erase_in_display},                 // DECSED
    {0, 0, 'K', erase_in_line},                      // EL   ECMA-48 8.3.41
    {'?', 0, 'K', erase_in_line},                    // DECSEL
    {0, 0, 'L', [] { insert_or_delete_lines(true); }},    // IL  ECMA-48 8.3.67
    {0, 0, 'M', [] { insert_or_delete_lines(false); }},   // DL  ECMA-48 8.3.32
    {0, 0, 'P', delete_characters},                  // DCH  ECMA-48 8.3.26
    {0, 0, 'X', erase_characters},                   // ECH  ECMA-48 8.3.38
    {0, 0, 'c', device_attributes},                  // DA   ECMA-48 8.3.24
    {'>', 0, 'c', device_attributes},                // secondary DA
    {0, 0, 'g', tab_clear},                          // TBC  ECMA-48 8.3.154
    {0, 0, 'h', [] { set_modes(true); }},            // SM   ECMA-48 8.3.125
    {'?', 0, 'h', [] { set_modes(true); }},          // DECSET
    {0, 0, 'l', [] { set_modes(false); }},           // RM   ECMA-48 8.3.106
    {'?', 0, 'l', [] { set_modes(false); }},         // DECRST
    {0, 0, 'i', media_copy},                         // MC   ECMA-48 8.3.82
    {'?', 0, 'i', media_copy},                       // DEC private MC
    {0, 0, 'm', select_graphic_rendition},           // SGR  ECMA-48 8.3.117
    {0, 0, 'n', device_status_report},               // DSR  ECMA-48 8.3.35
    {'?', 0, 'n', device_status_report},             // DEC private DSR
    {0, '!', 'p', soft_reset_request},               // DECSTR
    {0, '"', 'p', conformance_level},                // DECSCL
    {0, '"', 'q', select_character_protection},      // DECSCA
    {0, 0, 'r', set_margins},                        // DECSTBM
    {0, 0, 's', save_ansi_cursor},                   // SCOSC
    {0, 0, 'u', restore_ansi_cursor},                // SCORC
};

// Where the rows of each final byte (0x40-0x7E) start in csi_rows, -1 for none; the rows of one
// final byte are adjacent.
constexpr auto csi_first_row = [] {
    std::array<int8_t, 0x7F - 0x40> first{};
    first.fill(-1);
    for (int i = int(std::size(csi_rows)) - 1; i >= 0; --i) first[csi_rows[i].final_byte - 0x40] = int8_t(i);
    return first;
}();

// The leader and the intermediate of the sequence in escape_buffer; false when it has more
// than one intermediate, which no function uses.
bool csi_selectors(char &leader, char &intermediate)
{
    uint8_t first = t.escape_length > 2 ? t.escape_buffer[2] : 0;
    leader = first >= '<' && first <= '?' ? char(first) : 0;
    intermediate = 0;
    for (int i = 2; i < t.escape_length - 1; ++i) {
        uint8_t b = t.escape_buffer[i];
        if (b < 0x20 || b > 0x2F) continue;
        if (intermediate) return false;
        intermediate = char(b);
    }
    return true;
}

// Runs the row of the leader, intermediate and final byte; no row, no action.
void csi_act(char leader, char intermediate, uint8_t final_byte)
{
    if (final_byte < 0x40 || final_byte > 0x7E) return;
    for (int i = csi_first_row[final_byte - 0x40]; i >= 0 && i < int(std::size(csi_rows)); ++i) {
        const CsiRow &row = csi_rows[i];
        if (row.final_byte != final_byte) return;
        if (row.leader == leader && row.intermediate == intermediate) {
            row.act();
            return;
        }
    }
}

}  // namespace

void control_char(uint8_t code)
{
    switch (code) {
    case 0x05: enquiry(); break;                   // ENQ
    case 0x07: bell(); break;                      // BEL
    case 0x08: back_space(); break;                // BS
    case 0x09: horizontal_tab(); break;            // HT
    case 0x0A: case 0x0B: case 0x0C: line_feed(); break;   // LF, VT, FF
    case 0x0D: carriage_return(); break;           // CR
    case 0x0E: lock_shift_gl(1); break;            // SO: G1 into GL
    case 0x0F: lock_shift_gl(0); break;            // SI: G0 into GL
    case 0x18: end_sequence(); break;              // CAN
    case 0x1A: substitute(); break;                // SUB
    default: break;
    }
}

void escape_function(uint8_t second, uint8_t third)
{
    switch (second) {
    case '7': save_cursor(); break;                                // DECSC
    case '8': restore_cursor(); break;                             // DECRC
    case '=': t.keypad_app = true; break;                          // DECKPAM
    case '>': t.keypad_app = false; break;                         // DECKPNM
    case 'D': index_down(false); break;                            // IND
    case 'E': next_line(); break;                                  // NEL
    case 'H': t.tab_stops[t.cursor_col] = 1; break;                // HTS
    case 'M': reverse_index(); break;                              // RI
    case '#':                                                      // DECDHL, DECSWL, DECDWL, DECALN
        if (third == '8') screen_alignment();
        else line_size(third);
        break;
    case 'n': lock_shift_gl(2); break;                             // LS2
    case 'o': lock_shift_gl(3); break;                             // LS3
    case '~': lock_shift_gr(1); break;                             // LS1R
    case '}': lock_shift_gr(2); break;                             // LS2R
    case '|': lock_shift_gr(3); break;                             // LS3R
    case ' ': select_control_transmission(third); break;           // S7C1T, S8C1T
    case 'P': start_device_control_string(); break;                // DCS
    case '\\': case '/': end_device_control_string(); break;       // ST
    case 'Z': device_attributes_request(); break;                  // DECID
    case 'c': terminal_reset(true); break;                         // RIS
    case 'I': bplus_identification(); break;
    default: break;
    }
}


void csi_dispatch(uint8_t final_byte)
{
    char leader, intermediate;
    if (csi_selectors(leader, intermediate)) csi_act(leader, intermediate, final_byte);
}

void plain_csi_dispatch(uint8_t final_byte)
{
    csi_act(0, 0, final_byte);
}

void set_column_mode(int columns)
{
    bool want132 = columns == 132;
    if (!charset_is_dec() || t.small_window || t.display_height < 348 || want132 == t.cols132) return;
    blank_all_lines();
    t.lin_attr.fill(0);
    t.sgr_attr = 0;
    t.pen = {};
    update_drawing_colours();
    t.cols132 = want132;
    for (FontId &f : t.g_fonts) f = normal_size_font(is_special(f));
    use_font(t.g_fonts[t.gl_set]);
    if (terminal_hooks.fit_columns) terminal_hooks.fit_columns(want132);
    update_screen_cols();
    t.top_margin = 0;
    t.bottom_margin = int16_t(last_row());
    terminal_display().caret_recreated();
    terminal_display().screen_damaged();
    t.wrap_pending = false;
    cursor_goto(0, 0);
}

void toggle_screen_inverse()
{
    settings.screen = settings.screen ? 0 : 1;
    update_drawing_colours();
    terminal_display().screen_damaged();
}
