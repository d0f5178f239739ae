// The screen model: cursor placement, character insert and delete, erasing and line scrolling.
#include "terminal/screen.h"

#include <algorithm>
#include "terminal/charsets.h"
#include "terminal/display.h"

namespace {

TerminalState &t = terminal_state;

// Erased cells take the current background, as a host that colours cells expects.
void blank_cells(ScreenLine &line, int from, int to, CellColours colours = {0, t.pen.bg})   // to exclusive
{
    std::fill(line.cells + from, line.cells + to, BLANK_CELL);
    std::fill(line.colours + from, line.colours + to, colours);
}

// Takes the n oldest history lines, fills them from screen rows 0..n-1 and makes them the newest.
void capture_scrollback(int n)
{
    std::rotate(t.history_table.begin(), t.history_table.begin() + n, t.history_table.end());
    for (int i = 0; i < n; ++i) {
        ScreenLine &into = t.history_store[t.history_table[history_size - n + i]];
        const ScreenLine &from = row_line(i);
        std::copy(from.cells, from.cells + t.screen_cols, into.cells);
        std::copy(from.colours, from.colours + t.screen_cols, into.colours);
        blank_cells(into, t.screen_cols, line_cells, {});
    }
    if (t.history_count < history_size) {
        t.history_count = int16_t(std::min(t.history_count + n, history_size));
    }
    terminal_display().scrollback_changed(t.history_count);
}

}  // namespace

CursorPos cursor_get()
{
    return {t.cursor_col, t.cursor_row};
}

void cursor_goto(int row, int col)
{
    row = std::clamp(row, 0, t.screen_rows - 1);   // callers clamp; this keeps the store safe anyway
    if (t.cursor_row > t.screen_rows) {
        t.cursor_row = int16_t(row);
        select_line_font(t.lin_attr[row] != 0);
    } else if (row != t.cursor_row && t.lin_attr[row] != t.lin_attr[t.cursor_row]) {
        t.cursor_row = int16_t(row);
        select_line_font(t.lin_attr[row] != 0);
    } else {
        t.cursor_row = int16_t(row);
    }
    if (col >= t.screen_cols) col = t.screen_cols - 1;
    if (col < 0) col = 0;
    t.cursor_col = int16_t(col);
    terminal_display().caret_moved(t.cursor_row, t.cursor_col);
}

void blank_wide_at(int row, int col)
{
    Cell *cells = row_cells(row);
    cells[col - 1] = cells[col] = BLANK_CELL;
    terminal_display().rows_damaged(row, row);
}

static int cells_to_shift(int n)
{
    if (n > 0) n = std::min(n, t.screen_cols - t.cursor_col);
    return n <= 0 ? 1 : n;
}

void insert_chars(int n)
{
    n = cells_to_shift(n);
    ScreenLine &line = row_line(t.cursor_row);
    split_wide_at(t.cursor_row, t.cursor_col);
    split_wide_at(t.cursor_row, t.screen_cols - n);
    int from = t.cursor_col, to = t.screen_cols - n, end = t.screen_cols;
    std::copy_backward(line.cells + from, line.cells + to, line.cells + end);
    std::copy_backward(line.colours + from, line.colours + to, line.colours + end);
    blank_cells(line, t.cursor_col, t.cursor_col + n);
    terminal_display().cells_shifted(t.cursor_row, t.cursor_col, n, true);
}

void delete_chars(int n)
{
    n = cells_to_shift(n);
    ScreenLine &line = row_line(t.cursor_row);
    split_wide_at(t.cursor_row, t.cursor_col);
    split_wide_at(t.cursor_row, t.cursor_col + n);
    int from = t.cursor_col + n, end = t.screen_cols;
    std::copy(line.cells + from, line.cells + end, line.cells + t.cursor_col);
    std::copy(line.colours + from, line.colours + end, line.colours + t.cursor_col);
    blank_cells(line, t.screen_cols - n, t.screen_cols);
    terminal_display().cells_shifted(t.cursor_row, t.cursor_col, n, false);
}

void erase_rect(int top, int left, int bottom, int right)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, max_rows - 1);
    left = std::max(left, 0);
    right = std::min(right, line_cells - 1);
    if (top > bottom || left > right) return;
    for (int r = top; r <= bottom; ++r) {
        split_wide_at(r, left);
        split_wide_at(r, right + 1);
        blank_cells(row_line(r), left, right + 1);
    }
    terminal_display().cells_erased(top, left, bottom, right);
}

void scroll_rect(int top, int left, int bottom, int right, int n, int down)
{
    if (n == 0) {
        erase_rect(top, left, bottom, right);
        return;
    }
    n = std::min<int>(n, t.screen_rows);
    if (!down && top == 0 && bottom == standard_rows - 1 && t.screen_rows == standard_rows) {
        capture_scrollback(n);
    }
    if (n >= bottom - top + 1) {
        erase_rect(top, left, bottom, right);
        return;
    }
    auto first = t.line_table.begin() + top, last = t.line_table.begin() + bottom + 1;
    if (!down) {
        std::rotate(first, first + n, last);
        for (int r = bottom - n + 1; r <= bottom; ++r) blank_cells(row_line(r), 0, t.screen_cols);
    } else {
        std::rotate(first, last - n, last);
        for (int r = top; r < top + n; ++r) blank_cells(row_line(r), 0, t.screen_cols);
    }
    terminal_display().rows_scrolled(top, left, bottom, right, n, down != 0);
    cursor_goto(t.cursor_row, t.cursor_col);
}

void scroll_region(int top, int left, int bottom, int right, int n, int down)
{
    top = std::clamp(top, 0, t.screen_rows - 1);
    bottom = std::clamp(bottom, 0, t.screen_rows - 1);
    left = std::clamp(left, 0, t.screen_cols - 1);
    right = std::clamp(right, 0, t.screen_cols - 1);
    if (bottom < top) top = bottom;
    if (right < left) left = right;
    int h = bottom - top + 1;
    if (unsigned(n) > unsigned(h)) n = h;
    if (down != 0 && down != 1) down = 0;
    auto first = t.lin_attr.begin() + top, last = t.lin_attr.begin() + bottom + 1;
    if (n > 0) {
        if (!down) {
            std::copy(first + n, last, first);
            std::fill(last - n, last, 0);
        } else {
            std::copy_backward(first, last - n, last);
            std::fill(first, first + n, 0);
        }
    } else if (left == 0 && right >= t.screen_cols - 1) {
        std::fill(first, last, 0);
    }
    scroll_rect(top, left, bottom, right, n, down);
}

void repaint_cursor_line()
{
    terminal_display().rows_damaged(t.cursor_row, t.cursor_row);
}

const ScreenLine &history_line(int i)
{
    return t.history_store[t.history_table[std::clamp(i, 0, history_size - 1)]];
}

static void empty_scrollback()
{
    t.history_count = 0;
    for (auto &line : t.history_store) blank_cells(line, 0, line_cells, {});
    terminal_display().scrollback_changed(0);
}

void screen_maximise(int rows, int cols)
{
    rows = std::clamp(rows, standard_rows, max_rows);
    empty_scrollback();
    for (int r = t.screen_rows; r < rows; ++r) {
        blank_cells(row_line(r), 0, line_cells, {});
        t.lin_attr[r] = 0;
    }
    t.screen_rows = int16_t(rows);
    t.maximised_cols = int16_t(std::clamp(cols, 1, line_cells));
    t.bottom_margin = int16_t(rows - 1);
    t.top_margin = std::min<int16_t>(t.top_margin, int16_t(rows - 2));
    if (t.cursor_row > rows - 1) t.cursor_row = int16_t(rows - 1);
    select_line_font(t.lin_attr[t.cursor_row] != 0);
    update_screen_cols();
    cursor_goto(t.cursor_row, t.cursor_col);
}

void screen_restore()
{
    empty_scrollback();
    t.screen_rows = standard_rows;
    t.maximised_cols = 0;
    if (t.bottom_margin > standard_rows - 1) t.bottom_margin = standard_rows - 1;
    if (t.top_margin >= t.bottom_margin) t.top_margin = 0;
    if (t.cursor_row > standard_rows - 1) t.cursor_row = standard_rows - 1;
    select_line_font(t.lin_attr[t.cursor_row] != 0);
    update_screen_cols();
    cursor_goto(t.cursor_row, t.cursor_col);
}

void blank_all_lines()
{
    for (auto &line : t.line_store) blank_cells(line, 0, line_cells, {});
}
