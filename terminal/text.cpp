// Storing runs of printable characters at the cursor, with autowrap, insert mode and printing.
#include "terminal/text.h"

#include <algorithm>
#include <string>
#include "terminal/char_width.h"
#include "terminal/clusters.h"
#include "terminal/charsets.h"
#include "terminal/display.h"
#include "terminal/host.h"
#include "terminal/screen.h"
#include "terminal/unicode.h"

namespace {

TerminalState &t = terminal_state;

void take_pending_wrap()
{
    bool wrap = settings.wrap != 0;
    if (wrap && t.cursor_row < t.bottom_margin) {
        uint8_t old_attr = t.lin_attr[t.cursor_row];
        ++t.cursor_row;
        if (t.lin_attr[t.cursor_row] != old_attr) select_line_font(t.lin_attr[t.cursor_row] != 0);
        cursor_goto(t.cursor_row, 0);
    } else if (wrap && t.cursor_row == t.bottom_margin) {
        bool moved_up_double = t.cursor_row > 0 && t.lin_attr[t.cursor_row] != 0;
        scroll_region(t.top_margin, 0, t.bottom_margin, t.screen_cols - 1, 1, 0);
        t.lin_attr[t.cursor_row] = 0;
        if (moved_up_double) select_line_font(false);
        cursor_goto(t.cursor_row, 0);
    }
    t.wrap_pending = false;
}

// The column a combining mark joins: the character before the cursor, or at the cursor when a
// wrap is pending; -1 when there is none.
int mark_base_column()
{
    int col = t.wrap_pending ? t.cursor_col : t.cursor_col - 1;
    if (col > 0 && (row_cells(t.cursor_row)[col] & ATTR_WIDE_TAIL)) --col;
    return col;
}

void attach_mark(char32_t mark)
{
    int col = mark_base_column();
    if (col < 0) return;   // nothing to join, as at the start of a line
    Cell &cell = row_cells(t.cursor_row)[col];
    std::u32string text = (cell & ATTR_CLUSTER) ? cluster_text(cell & CELL_CHAR) : std::u32string(1, cell_unicode(cell));
    if (text.size() >= cluster_max_length) return;   // more marks than a cell keeps
    text += mark;
    unsigned n = cluster_number(text);
    if (n == no_cluster) return;
    cell = (cell & ~(CELL_CHAR | ATTR_SPECIAL)) | ATTR_UNICODE | ATTR_CLUSTER | Cell(n);
    terminal_display().text_written(t.cursor_row, col, 1);
}

void print_code_point(char32_t c)
{
    std::string bytes;
    append_utf8(bytes, c);
    terminal_host().printer_text(reinterpret_cast<const uint8_t *>(bytes.data()), int(bytes.size()));
}

// Before a wide character at the last column: with autowrap it goes to the next line and the last
// column stays blank; without, it is not written. False when it is not to be written.
bool make_room_for_wide()
{
    if (t.cursor_col + 1 < t.screen_cols) return true;
    if (!settings.wrap || t.screen_cols < 2) return false;
    erase_rect(t.cursor_row, t.cursor_col, t.cursor_row, t.cursor_col);
    t.wrap_pending = true;
    take_pending_wrap();
    return true;
}

}  // namespace

void write_code_point(char32_t c)
{
    if (t.printer_controller || t.auto_print) print_code_point(c);
    if (t.printer_controller) return;
    int width = char_width(c);
    if (width == 0) {
        attach_mark(c);
        return;
    }
    if (t.wrap_pending) take_pending_wrap();
    if (width == 2 && !make_room_for_wide()) return;
    if (t.insert_mode) insert_chars(width);
    int row = t.cursor_row, col = t.cursor_col;
    split_wide_at(row, col);
    split_wide_at(row, col + width);
    ScreenLine &line = row_line(row);
    Cell *cells = line.cells + col;
    std::fill_n(line.colours + col, width, t.pen);
    Cell attrs = t.protect_attr | t.sgr_attr;
    if (width == 1) {
        cells[0] = Cell(c) | ATTR_UNICODE | attrs;
    } else {
        cells[0] = Cell(c) | ATTR_UNICODE | ATTR_WIDE | attrs;
        cells[1] = Cell(' ') | ATTR_UNICODE | ATTR_WIDE_TAIL | attrs;   // drawn with its left half
    }
    terminal_display().text_written(row, col, width);
    col += width;
    if (col >= t.screen_cols) {
        t.wrap_pending = settings.wrap != 0;
        col = t.screen_cols - 1;
    }
    t.cursor_col = int16_t(col);
    terminal_display().caret_moved(t.cursor_row, t.cursor_col);
}

void write_text(const uint8_t *chars, int count)
{
    if (count <= 0) return;
    if (!t.printer_controller) {
        if (t.wrap_pending) take_pending_wrap();
        count = std::min(count, line_cells - t.cursor_col);   // never past the stored line
        if (t.insert_mode) insert_chars(count);
        split_wide_at(t.cursor_row, t.cursor_col);
        split_wide_at(t.cursor_row, t.cursor_col + count);
        ScreenLine &line = row_line(t.cursor_row);
        Cell *cells = line.cells + t.cursor_col;
        Cell attrs = t.protect_attr | t.special_attr | t.sgr_attr;
        for (int i = 0; i < count; ++i) cells[i] = Cell(chars[i] | attrs);
        std::fill_n(line.colours + t.cursor_col, count, t.pen);
        terminal_display().text_written(t.cursor_row, t.cursor_col, count);
        int col = t.cursor_col + count;
        if (col >= t.screen_cols) {
            t.wrap_pending = settings.wrap != 0;
            col = t.screen_cols - 1;
        }
        t.cursor_col = int16_t(col);
    }
    if (t.printer_controller || t.auto_print) terminal_host().printer_text(chars, count);
    terminal_display().caret_moved(t.cursor_row, t.cursor_col);
}
