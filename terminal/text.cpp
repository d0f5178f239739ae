// Storing runs of printable characters at the cursor, with autowrap, insert mode and printing.
#include "terminal/text.h"

#include <algorithm>
#include "shell/printer.h"
#include "terminal/charsets.h"
#include "terminal/display.h"
#include "terminal/screen.h"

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

}  // namespace

void write_text(const uint8_t *chars, int count)
{
    if (count <= 0) return;
    if (!t.printer_controller) {
        if (t.wrap_pending) take_pending_wrap();
        count = std::min(count, line_cells - t.cursor_col);   // never past the stored line
        if (t.insert_mode) insert_chars(count);
        Cell *cells = row_cells(t.cursor_row) + t.cursor_col;
        Cell attrs = t.protect_attr | t.special_attr | t.sgr_attr;
        for (int i = 0; i < count; ++i) cells[i] = Cell(chars[i] | attrs);
        terminal_display().text_written(t.cursor_row, t.cursor_col, count);
        int col = t.cursor_col + count;
        if (col >= t.screen_cols) {
            t.wrap_pending = settings.wrap != 0;
            col = t.screen_cols - 1;
        }
        t.cursor_col = int16_t(col);
    }
    if (t.printer_controller || t.auto_print) printer_text(chars, count);
    terminal_display().caret_moved(t.cursor_row, t.cursor_col);
}
