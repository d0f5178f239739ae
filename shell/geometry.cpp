// Window geometry: sizing for 80 or 132 columns, maximise and restore, the scroll-back view,
// the caret, inverse screen and the large and small window.
#include <algorithm>

#include "resources/ids.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "shell/drawer.h"
#include "shell/fonts.h"
#include "shell/view.h"
#include "terminal/charsets.h"
#include "terminal/colours.h"
#include "terminal/screen.h"

namespace {

// The fonts of the four sets for the current window form and width, special staying special.
void refit_character_sets()
{
    for (FontId &f : terminal_state.g_fonts)
        f = normal_size_font(is_special(f));
    use_font(terminal_state.g_fonts[terminal_state.gl_set]);
    update_screen_cols();
}

bool zoomed = false;
bool caret_parked = false;
bool saved_cols132 = false;
struct MovedLeft { bool moved = false; int left = 0, top = 0; };
MovedLeft column_move, charset_move;

int window_width(int cols, CellSize cell)
{
    return cols * cell.width + 2 * border_width() + vscroll_width();
}

int window_height(CellSize cell, int border_rows)
{
    int h = standard_rows * cell.height + caption_height() + menu_height() + border_rows * border_height();
    return h < screen_height() ? h : screen_height();
}

// Resizes in place, or moves to the left edge when the window would not fit, remembering where it was.
void resize_for_columns(Window w, int cols, MovedLeft &moved, bool may_move_left)
{
    CellSize cell = single_cell();
    Rect r = window_rect(w);
    int width = window_width(cols, cell), height = window_height(cell, 2);
    if (may_move_left && width >= screen_width()) {
        if (!moved.moved)
            moved = {true, r.left, r.top};
        move_window(w, 0, r.top, width < screen_width() ? width : screen_width(), height);
    } else if (moved.moved) {
        move_window(w, moved.left, moved.top, width, height);
        moved.moved = false;
    } else {
        move_window(w, r.left, r.top, width, height);
    }
}

void fill_client(Window w)
{
    fill_rect(main_dc, client_rect(w), screen_background());
}

void recreate_caret()
{
    terminal_display().caret_recreated();
    place_caret();
}

void set_scroll_view(Window w, int position)
{
    set_scroll_pos(w, position);
    if (position < history_size && !caret_parked) {
        hide_caret(w);
        caret_parked = true;
    } else if (position >= history_size && caret_parked) {
        place_caret();
        show_caret(w);
        caret_parked = false;
    }
}

int view_position() { return terminal_state.history_count ? scroll_pos(main_window) : history_size; }

// After a restore, what the wider maximised rows held beyond the columns shown is gone. The
// whole width counts, not the halved one of a double-size cursor line.
void blank_beyond_columns()
{
    int cols = full_width_cols();
    for (int row = 0; row < standard_rows; ++row)
        std::fill(row_cells(row) + cols, row_cells(row) + line_cells, BLANK_CELL);
}

}  // namespace

void tell_screen_size()
{
    port_screen_size(terminal_state.screen_rows, full_width_cols());
}

bool viewing_scrollback()
{
    return terminal_state.history_count != 0 && scroll_pos(main_window) < history_size;
}

void place_caret()
{
    cursor_goto(terminal_state.cursor_row, terminal_state.cursor_col);
}

void fit_window(Window w, int cols, int border_rows)
{
    CellSize cell = single_cell();
    Rect r = window_rect(w);
    int width = window_width(cols, cell);
    move_window(w, r.left, r.top, width < screen_width() ? width : screen_width(), window_height(cell, border_rows));
}

void on_paint(Window w)
{
    paint(w, paint_area(w), false, view_position());
}

void on_erase_background(Window w)
{
    fill_client(w);
}

void on_vscroll(Window w, unsigned code, int position)
{
    if (terminal_state.screen_held) {
        message_beep(0);
        return;
    }
    int q = scroll_pos(w);
    int lo = history_size - terminal_state.history_count;
    RowGeometry g = row_geometry();
    Rect text{0, 0, terminal_state.screen_cols * g.w, terminal_state.screen_rows * g.hs};
    int target = q;
    bool whole = true, erase = true;
    switch (code) {
    case sb_line_up:
        if (q <= lo)
            return;
        target = q - 1;
        set_scroll_view(w, target);
        scroll_dc(main_dc, 0, g.hs, text, text);
        {
            Rect band{0, 0, text.right, g.hs};
            paint(w, band, true, target);
        }
        return;
    case sb_line_down:
        if (q >= history_size)
            return;
        target = q + 1;
        set_scroll_view(w, target);
        scroll_dc(main_dc, 0, -g.hs, text, text);
        {
            Rect band{0, text.bottom - g.hs, text.right, text.bottom};
            paint(w, band, true, target);
        }
        return;
    case sb_page_up:
        if (q <= lo)
            return;
        target = q - terminal_state.screen_rows > lo ? q - terminal_state.screen_rows : lo;
        break;
    case sb_page_down:
        if (q >= history_size)
            return;
        target = q + terminal_state.screen_rows < history_size ? q + terminal_state.screen_rows : history_size;
        break;
    case sb_top:
        if (q <= lo)
            return;
        target = lo;
        erase = false;
        break;
    case sb_bottom:
        if (q >= history_size)
            return;
        target = history_size;
        erase = false;
        break;
    case sb_thumb_position:
        target = position < lo ? lo : position > history_size ? history_size : position;
        erase = false;
        break;
    default:
        whole = false;
    }
    if (!whole)
        return;
    set_scroll_view(w, target);
    Rect all = client_rect(w);
    if (erase)
        fill_client(w);
    paint(w, all, erase, target);
}

void on_set_focus(Window w)
{
    RowGeometry g = row_geometry();
    create_caret(w, g.w / 2 > 0 ? g.w / 2 : 1, g.h > 20 ? g.h / 2 : g.h);
    place_caret();
    if (!viewing_scrollback())
        show_caret(w);
}

void on_kill_focus(Window w)
{
    hide_caret(w);
    destroy_caret();
}

void on_size(Window w, unsigned kind)
{
    if (kind == size_minimized) {
        show_window(w, Show::no_activate);
        return;
    }
    if (kind == size_maximized) {
        CellSize cell = single_cell();
        Rect client = client_rect(w);
        int rows = std::min(client.height() / cell.height, int(max_rows));
        int cols = std::min(client.width() / cell.width, int(line_cells));
        if (!zoomed) {
            zoomed = true;
            hide_caret(w);
            set_scroll_range(w, history_size, history_size);
            set_scroll_pos(w, history_size);
            screen_maximise(rows, cols);
            enable_menu_item(menu_large_window, MenuState::greyed);
            enable_menu_item(menu_small_window, MenuState::greyed);
            fill_client(w);
        } else if (std::max(rows, int(standard_rows)) != terminal_state.screen_rows ||
                   cols != terminal_state.maximised_cols) {
            // A window manager may report the maximised state before the window has its
            // maximised size: the screen follows the size that arrives after.
            hide_caret(w);
            screen_maximise(rows, cols);
            fill_client(w);
        }
        paint(w, client_rect(w), false, history_size);
        place_caret();
        show_caret(w);
        tell_screen_size();
        return;
    }
    if (zoomed && terminal_state.screen_rows > standard_rows) {
        screen_restore();
        blank_beyond_columns();
        hide_caret(w);
        set_scroll_range(w, history_size, history_size);
        set_scroll_pos(w, history_size);
        fill_client(w);
    }
    paint(w, client_rect(w), false, view_position());
    if (zoomed) {
        bool dec = charset_is_dec();
        enable_menu_item(menu_large_window, dec ? MenuState::enabled : MenuState::greyed);
        enable_menu_item(menu_small_window, dec ? MenuState::enabled : MenuState::greyed);
        int row = terminal_state.cursor_row < standard_rows - 1 ? terminal_state.cursor_row : standard_rows - 1;
        cursor_goto(row, terminal_state.cursor_col);
        show_caret(w);
        zoomed = false;
    }
    tell_screen_size();
}

// The window side of a column switch: resize for 80 or 132 columns, to the left edge when needed.
void fit_columns(bool wide)
{
    Window w = main_window;
    fill_client(w);
    if (terminal_state.screen_rows <= standard_rows)
        resize_for_columns(w, wide ? 132 : 80, column_move, wide);
    fill_client(w);
    tell_screen_size();
}

void apply_startup_inverse(Window w)
{
    update_drawing_colours();
    invalidate(w, nullptr, true);
}

int set_window_size(Window w, bool small)
{
    if (!charset_is_dec() || terminal_state.small_window == small)
        return 1;
    if (small) {
        if (!platform_font(FontId::small_normal, false) || !platform_font(FontId::small_special, false)) {
            message_box(w, "CreateFontIndirect Error!", nullptr, mb_icon_exclamation);
            return 0;
        }
        saved_cols132 = terminal_state.cols132;
        terminal_state.cols132 = false;
        terminal_state.small_window = true;
    } else {
        terminal_state.cols132 = saved_cols132;
        terminal_state.small_window = false;
    }
    refit_character_sets();
    hide_caret(w);
    destroy_caret();
    fill_client(w);
    fit_window(w, terminal_state.screen_cols, 4);
    check_menu_item(menu_large_window, !small);
    check_menu_item(menu_small_window, small);
    invalidate(w, nullptr, true);
    update_window(w);
    recreate_caret();
    show_caret(w);
    tell_screen_size();
    return 1;
}

void select_charset_font(Window w)
{
    hide_caret(w);
    destroy_caret();
    fill_client(w);
    bool dec = charset_is_dec();
    if (dec)
        refit_character_sets();
    else
        use_font(settings.charset == charset_ibm ? FontId::oem_fixed : FontId::system);
    terminal_state.screen_cols = dec && terminal_state.cols132 ? 132 : 80;
    resize_for_columns(w, terminal_state.screen_cols, charset_move, !dec);
    fill_client(w);
    enable_menu_item(menu_large_window, dec ? MenuState::enabled : MenuState::greyed);
    enable_menu_item(menu_small_window, dec ? MenuState::enabled : MenuState::greyed);
    invalidate(w, nullptr, false);
    update_window(w);
    recreate_caret();
    show_caret(w);
    tell_screen_size();
}
