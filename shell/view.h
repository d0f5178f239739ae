// Window geometry and painting: repaint from the screen model, the scroll-back view, maximise
// and restore, 80/132 columns, large and small window, inverse screen.
#pragma once

#include "platform/window.h"
#include "terminal/state.h"

bool viewing_scrollback();
void paint(Window w, const Rect &area, bool erase, int position);
// The cells shown on row `row` at scroll position `position` (history_size: the live screen).
const Cell *view_row_cells(int row, int position);
// Columns of a single-size line in the current window form; screen_cols is halved while the
// cursor's line is double size, these are the cells every row has.
int full_width_cols();

void on_paint(Window w);
void on_size(Window w, unsigned kind);
void on_erase_background(Window w);
void on_vscroll(Window w, unsigned code, int position);
void on_set_focus(Window w);
void on_kill_focus(Window w);
void place_caret();

// Sets the window size for `cols` columns of the current cell; 24 rows.
void fit_window(Window w, int cols, int extra_border_rows);
void fit_columns(bool wide);
// Tells the line the screen's rows and columns (a pty's window size, telnet's NAWS).
void tell_screen_size();
int set_window_size(Window w, bool small);
void select_charset_font(Window w);
void apply_startup_inverse(Window w);
