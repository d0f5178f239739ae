// Live drawing: each change of the screen model moves or fills the matching pixels, and only
// what cannot be drawn directly is repainted from the cells.
#include "shell/drawer.h"

#include "config/settings.h"
#include "platform/clock.h"
#include "serial/port.h"
#include "shell/app.h"
#include "shell/fonts.h"
#include "terminal/charsets.h"
#include "terminal/colours.h"

RowGeometry row_geometry()
{
    CellSize c = cell_of(terminal_state.font_in_use);
    bool double_height = font_shape(terminal_state.font_in_use).height_units == 2;
    return {c.width, c.height, double_height ? c.height / 2 : c.height};
}

Colour screen_background()
{
    return settings.screen ? fg_colour : bg_colour;
}

WindowDrawer &window_drawer()
{
    static WindowDrawer drawer;
    return drawer;
}

void WindowDrawer::begin_batch()
{
    in_batch_ = true;
    batch_scrolls_ = 0;
}

void WindowDrawer::end_batch()
{
    in_batch_ = false;
    if (!deferred_)
        return;
    deferred_ = false;
    invalidate(main_window, nullptr, false);
    update_window(main_window);
}

void WindowDrawer::text_written(int row, int col, int count)
{
    if (!drawing())
        return;
    RowGeometry g = row_geometry();
    uint8_t text[line_cells];
    const Cell *cells = row_cells(row);
    for (int i = 0; i < count && col + i < line_cells; ++i)
        text[i] = uint8_t(cells[col + i] & 0xFF);
    uint8_t attr = terminal_state.lin_attr[size_t(row)];
    if (!(attr & LINE_DOUBLE_HEIGHT)) {
        text_out(main_dc, col * g.w, row * g.hs, text, count);
        return;
    }
    // Only the half of the double-height glyphs that belongs on this row shows.
    Rect band{col * g.w, row * g.hs, (col + count) * g.w, row * g.hs + g.hs};
    set_clip_rect(main_dc, &band);
    int y = (attr & LINE_LOWER_HALF) ? (row - 1) * g.hs : row * g.hs;
    text_out(main_dc, col * g.w, y, text, count);
    Rect all = client_rect(main_window);
    set_clip_rect(main_dc, &all);
}

void WindowDrawer::cells_erased(int top, int left, int bottom, int right)
{
    if (!drawing())
        return;
    RowGeometry g = row_geometry();
    fill_rect(main_dc, {left * g.w, top * g.hs, (right + 1) * g.w, (bottom + 1) * g.hs}, screen_background());
}

void WindowDrawer::cells_shifted(int row, int col, int n, bool right)
{
    if (!drawing())
        return;
    RowGeometry g = row_geometry();
    int cols = terminal_state.screen_cols;
    Rect line{col * g.w, row * g.hs, cols * g.w, row * g.hs + g.hs};
    scroll_dc(main_dc, right ? n * g.w : -n * g.w, 0, line, line);
    Rect vacated = right ? Rect{col * g.w, line.top, (col + n) * g.w, line.bottom}
                         : Rect{(cols - n) * g.w, line.top, cols * g.w, line.bottom};
    fill_rect(main_dc, vacated, screen_background());
    if (!right && cols > 80) {
        int repaint = n + 4 < line_cells ? n + 4 : line_cells;
        Rect edge{(cols - repaint) * g.w, line.top, cols * g.w, line.bottom};
        invalidate(main_window, &edge, true);
        update_window(main_window);
    }
}

namespace {

// Moves the pixels of `area` by dy inside `clip`, then has the uncovered strip repainted.
void scroll_step(const Rect &area, const Rect &clip, int dy)
{
    scroll_dc(main_dc, 0, dy, area, clip);
    Rect strip = dy < 0 ? Rect{area.left, area.bottom + dy, area.right, area.bottom}
                        : Rect{area.left, area.top, area.right, area.top + dy};
    invalidate(main_window, &strip, false);
    update_window(main_window);
}

}  // namespace

void WindowDrawer::rows_scrolled(int top, int left, int bottom, int right, int n, bool down)
{
    if (in_batch_ && settings.scroll == 0 && ++batch_scrolls_ > 1)
        deferred_ = true;
    if (!drawing())
        return;
    RowGeometry g = row_geometry();
    Rect area{left * g.w, top * g.hs, (right + 1) * g.w, (bottom + 1) * g.hs};
    int sign = down ? 1 : -1;
    hide_caret(main_window);
    if (settings.scroll == 0) {
        // The whole area moves; clipping off the side the lines leave from would leave that
        // row showing its old text.
        scroll_step(area, area, sign * n * g.hs);
    } else {
        int total = n * g.hs;
        int even = total - (total & 1);
        Rect clip = down ? Rect{area.left, area.top, area.right, area.bottom - n * g.hs}
                         : Rect{area.left, area.top + n * g.hs, area.right, area.bottom};
        for (int moved = 0; moved < even; moved += 2) {
            scroll_step(area, clip, sign * 2);
            if (moved + 2 < even) {
                clip.top += sign * 2;
                clip.bottom += sign * 2;
            }
        }
        if (total & 1) {
            clip.top += sign;
            clip.bottom += sign;
            scroll_step(area, clip, sign);
        }
    }
    comm_pending();
    set_caret_pos(terminal_state.cursor_col * g.w, terminal_state.cursor_row * g.hs);
    show_caret(main_window);
}

void WindowDrawer::rows_damaged(int top, int bottom)
{
    if (!drawing())
        return;
    RowGeometry g = row_geometry();
    Rect rows{0, top * g.hs, terminal_state.screen_cols * g.w, (bottom + 1) * g.hs};
    invalidate(main_window, &rows, true);
    update_window(main_window);
}

void WindowDrawer::screen_damaged()
{
    if (!drawing())
        return;
    invalidate(main_window, nullptr, true);
    update_window(main_window);
}

void WindowDrawer::caret_moved(int row, int col)
{
    RowGeometry g = row_geometry();
    set_caret_pos(col * g.w, row * g.hs);
}

void WindowDrawer::caret_shown(bool shown)
{
    if (shown)
        show_caret(main_window);
    else
        hide_caret(main_window);
}

void WindowDrawer::caret_recreated()
{
    RowGeometry g = row_geometry();
    destroy_caret();
    create_caret(main_window, g.w / 2 > 0 ? g.w / 2 : 1, g.hs);
}

void WindowDrawer::font_selected(FontId font)
{
    select_font(main_dc, platform_font(font, terminal_state.font_underlined[size_t(font)]));
}

void WindowDrawer::colours_changed()
{
    bool inverse = terminal_state.drawing_inverse;
    set_text_colour(main_dc, inverse ? bg_colour : fg_colour);
    set_bk_colour(main_dc, inverse ? fg_colour : bg_colour);
}

void WindowDrawer::scrollback_changed(int history_count)
{
    set_scroll_range(main_window, 50 - history_count, 50);
    set_scroll_pos(main_window, 50);
}

void WindowDrawer::bell(bool audible)
{
    if (audible) {
        message_beep(0);
        return;
    }
    flash_window(main_window, true);
    uint32_t until = get_tick_count() + 50;
    while (int32_t(until - get_tick_count()) > 0)
        wait_for_activity(int(until - get_tick_count()));
    flash_window(main_window, false);
}
