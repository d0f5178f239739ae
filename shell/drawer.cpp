// Drawing frames: the emulator's changes are collected as damage, and a frame moves the pixels
// of the merged scroll once and then paints the changed rows from their cells. The caret is the
// platform's, over the picture.
#include "shell/drawer.h"

#include "platform/clock.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "shell/fonts.h"
#include "shell/view.h"
#include "terminal/charsets.h"
#include "terminal/colours.h"

namespace {

// The display refresh: frames while a flood comes in are at least this far apart.
constexpr uint32_t refresh_ms = 16;

bool region_all_changed(const FrameDamage &damage, const RegionMove &m)
{
    for (int row = m.top; row <= m.bottom; ++row)
        if (!damage.row_changed(row))
            return false;
    return true;
}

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
}

void WindowDrawer::end_batch(bool now)
{
    in_batch_ = false;
    if (now || get_tick_count() - last_frame_ >= refresh_ms)
        frame();
}

void WindowDrawer::changed()
{
    if (!in_batch_ || settings.scroll != 0)
        frame();
}

void WindowDrawer::frame()
{
    // The scroll-back view shows other lines; the live screen is drawn whole on the way back.
    if (viewing_scrollback()) {
        if (!damage_.empty())
            damage_.whole_screen();
        return;
    }
    if (damage_.empty() && !caret_moved_ && !scrollback_moved_)
        return;
    last_frame_ = get_tick_count();
    int h = single_cell().height;
    int width = client_rect(main_window).right;
    if (damage_.whole()) {
        paint(main_window, client_rect(main_window), true, history_size);
    } else {
        const RegionMove &m = damage_.move();
        if (m.n > 0 && !region_all_changed(damage_, m)) {
            Rect area{0, m.top * h, width, (m.bottom + 1) * h};
            scroll_dc(main_dc, 0, (m.down ? 1 : -1) * m.n * h, area, area);
        }
        for (int row = 0; row < terminal_state.screen_rows;) {
            if (!damage_.row_changed(row)) {
                ++row;
                continue;
            }
            int first = row;
            while (row < terminal_state.screen_rows && damage_.row_changed(row))
                ++row;
            paint(main_window, Rect{0, first * h, width, row * h}, true, history_size);
        }
    }
    damage_.clear();
    if (scrollback_moved_) {
        scrollback_moved_ = false;
        set_scroll_range(main_window, history_size - history_count_, history_size);
        set_scroll_pos(main_window, history_size);
    }
    if (caret_moved_) {
        caret_moved_ = false;
        RowGeometry g = row_geometry();
        set_caret_pos(terminal_state.cursor_col * g.w, terminal_state.cursor_row * g.hs);
    }
}

void WindowDrawer::text_written(int row, int, int)
{
    damage_.row(row);
    changed();
}

void WindowDrawer::cells_erased(int top, int, int bottom, int)
{
    damage_.rows(top, bottom);
    changed();
}

void WindowDrawer::cells_shifted(int row, int, int, bool)
{
    damage_.row(row);
    changed();
}

void WindowDrawer::rows_scrolled(int top, int, int bottom, int, int n, bool down)
{
    // The screen model moves whole lines, whatever the margins; so do the pixels.
    if (settings.scroll != 0) {
        frame();
        smooth_scroll(top, bottom, n, down);
        // The steps' clip never reaches the last pixels of the side the lines left from.
        if (down)
            damage_.rows(bottom - n + 1, bottom);
        else
            damage_.rows(top, top + n - 1);
        frame();
        return;
    }
    damage_.scrolled(top, bottom, n, down);
    caret_moved_ = true;
    changed();
}

// Each line's move shown step by step, two pixels at a time, the uncovered rows painted as they
// come into view.
void WindowDrawer::smooth_scroll(int top, int bottom, int n, bool down)
{
    RowGeometry g = row_geometry();
    Rect area{0, top * g.hs, client_rect(main_window).right, (bottom + 1) * g.hs};
    int sign = down ? 1 : -1;
    int total = n * g.hs;
    int even = total - (total & 1);
    Rect clip = down ? Rect{area.left, area.top, area.right, area.bottom - n * g.hs}
                     : Rect{area.left, area.top + n * g.hs, area.right, area.bottom};
    hide_caret(main_window);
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
    comm_pending();   // runs the receive flow control while long scrolls hold up reception
    set_caret_pos(terminal_state.cursor_col * g.w, terminal_state.cursor_row * g.hs);
    show_caret(main_window);
}

void WindowDrawer::rows_damaged(int top, int bottom)
{
    damage_.rows(top, bottom);
    changed();
}

void WindowDrawer::screen_damaged()
{
    damage_.whole_screen();
    changed();
}

void WindowDrawer::caret_moved(int, int)
{
    caret_moved_ = true;
    changed();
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

void WindowDrawer::scrollback_changed(int history_count)
{
    history_count_ = history_count;
    scrollback_moved_ = true;
    changed();
}

void WindowDrawer::bell(bool audible)
{
    if (audible) {
        message_beep(0);
        return;
    }
    frame();   // the flash shows the screen as it is now
    flash_window(main_window, true);
    uint32_t until = get_tick_count() + 50;
    while (int32_t(until - get_tick_count()) > 0)
        wait_for_activity(int(until - get_tick_count()));
    flash_window(main_window, false);
}
