// The screen model: cursor, line store, scrollback and the editing operations built on them.
#pragma once

#include "terminal/state.h"

struct CursorPos { int col, row; };
CursorPos cursor_get();
void cursor_goto(int row, int col);
// A wide character whose halves lie either side of col (its right half at col) is blanked, so
// that a change from col on never leaves half of one; the row is then damaged.
void blank_wide_at(int row, int col);
inline void split_wide_at(int row, int col)
{
    if (col > 0 && col < line_cells && (row_cells(row)[col] & ATTR_WIDE_TAIL)) blank_wide_at(row, col);
}
void insert_chars(int n);
void delete_chars(int n);
void erase_rect(int top, int left, int bottom, int right);
void scroll_rect(int top, int left, int bottom, int right, int n, int down);
void scroll_region(int top, int left, int bottom, int right, int n, int down);
void repaint_cursor_line();

// Scrollback line i, 0 the oldest of the 50; only the newest history_count are valid.
const ScreenLine &history_line(int i);

// Window form changes: more rows while maximised (cols is the width at the single cell size),
// back to the standard 24 rows when restored.
void screen_maximise(int rows, int cols);
void screen_restore();

// Blank every cell of the line store, cells beyond the shown columns too.
void blank_all_lines();
