// Painting the client area from the screen model, in runs of equal attributes: every frame and
// every repaint after an expose.
#include "platform/gdi.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "shell/drawer.h"
#include "shell/fonts.h"
#include "shell/view.h"
#include "terminal/charsets.h"
#include "terminal/clusters.h"
#include "terminal/colours.h"
#include "terminal/screen.h"
#include "terminal/unicode.h"

namespace {

constexpr Cell run_bits = ATTR_SPECIAL | SGR_BITS | ATTR_UNICODE;

FontId run_font(uint8_t line_attr, Cell attr)
{
    bool special = attr & ATTR_SPECIAL;
    if (terminal_state.small_window)
        return special ? FontId::small_special : FontId::small_normal;
    if (!charset_is_dec())
        return terminal_state.font_in_use;
    bool bold_allowed = !terminal_state.cols132 && line_attr == 0;
    if (bold_allowed && (attr & ATTR_BOLD))
        return special ? FontId::bold_special : FontId::bold;
    return font_variant(special, line_attr);
}

struct PaintRow {
    const Cell *cells;
    const CellColours *colours;
    uint8_t line_attr;
};

PaintRow row_for(int row, int position)
{
    if (position < history_size) {
        int from_history = history_size - position;
        if (row < from_history)
            return {history_line(position + row).cells, history_line(position + row).colours, 0};
        row -= from_history;
    }
    return {row_cells(row), row_line(row).colours, terminal_state.lin_attr[size_t(row)]};
}

// Cells of UTF-8 mode from 0x80: each its code points, a wide one over two cells.
void draw_unicode_cells(int x, int y, const Cell *cells, int count)
{
    char32_t chars[line_cells];
    CellText texts[line_cells];
    for (int i = 0; i < count; ++i) {
        Cell cell = cells[i];
        bool wide = (cell & ATTR_WIDE) != 0;
        if (cell & ATTR_WIDE_TAIL) {
            texts[i] = {nullptr, 0, false};
        } else if (cell & ATTR_CLUSTER) {
            const std::u32string &text = cluster_text(cell & CELL_CHAR);
            texts[i] = {text.data(), int(text.size()), wide};
        } else {
            chars[i] = cell_unicode(cell);
            texts[i] = {&chars[i], 1, wide};
        }
    }
    unicode_text_out(main_dc, x, y, texts, count);
}

void draw_cells(int x, int y, const Cell *cells, int count, bool unicode)
{
    if (unicode) {
        draw_unicode_cells(x, y, cells, count);
        return;
    }
    uint8_t text[line_cells];
    for (int i = 0; i < count; ++i)
        text[i] = uint8_t(cells[i] & 0xFF);
    text_out(main_dc, x, y, text, count);
}

void draw_run(int row, const PaintRow &pr, int first, int count, Cell attr, const Rect &area)
{
    FontId font = run_font(pr.line_attr, attr);
    bool underline = (attr & ATTR_UNDERLINE) && charset_is_dec() && !terminal_state.small_window;
    select_font(main_dc, platform_font(font, underline));
    CellSize c = cell_of(font);
    bool reverse = (attr & ATTR_REVERSE) != 0;
    bool swap = reverse != (settings.screen != 0);
    uint32_t fg = cell_rgb(pr.colours[first].fg, fg_colour), bg = cell_rgb(pr.colours[first].bg, bg_colour);
    set_text_colour(main_dc, swap ? bg : fg);
    set_bk_colour(main_dc, swap ? fg : bg);
    const Cell *cells = pr.cells + first;
    bool unicode = (attr & ATTR_UNICODE) != 0;
    if (!(pr.line_attr & LINE_DOUBLE_HEIGHT)) {
        draw_cells(first * c.width, row * c.height, cells, count, unicode);
        return;
    }
    int band_height = c.height / 2;
    Rect band{first * c.width, row * band_height, (first + count) * c.width, (row + 1) * band_height};
    set_clip_rect(main_dc, &band);
    int y = (pr.line_attr & LINE_LOWER_HALF) ? (row - 1) * band_height : row * band_height;
    draw_cells(first * c.width, y, cells, count, unicode);
    set_clip_rect(main_dc, &area);
}

}  // namespace

int full_width_cols()
{
    if (terminal_state.screen_rows > standard_rows && terminal_state.maximised_cols > 0)
        return terminal_state.cols132 ? line_cells : terminal_state.maximised_cols;
    if (terminal_state.small_window || !charset_is_dec())
        return 80;
    return terminal_state.cols132 ? line_cells : 80;
}

const Cell *view_row_cells(int row, int position)
{
    return row_for(row, position).cells;
}

void paint(Window w, const Rect &area, bool erase, int position)
{
    hide_caret(w);
    if (erase)
        fill_rect(main_dc, area, screen_background());
    if (area.width() <= 0 || area.height() <= 0) {
        show_caret(w);
        return;
    }
    set_clip_rect(main_dc, &area);
    CellSize single = single_cell();
    int h = single.height > 0 ? single.height : 1;
    int first_row = area.top / h;
    if (first_row > 0)
        --first_row;
    int end_row = area.bottom / h + 1;
    if (end_row > terminal_state.screen_rows)
        end_row = terminal_state.screen_rows;
    for (int row = first_row; row < end_row; ++row) {
        PaintRow pr = row_for(row, position);
        int cols = pr.line_attr ? full_width_cols() / 2 : full_width_cols();
        int start = 0;
        while (start < cols) {
            Cell attr = pr.cells[start] & run_bits;
            int end = start + 1;
            while (end < cols && (pr.cells[end] & run_bits) == attr && pr.colours[end] == pr.colours[start])
                ++end;
            draw_run(row, pr, start, end - start, attr, area);
            start = end;
        }
    }
    Rect all = client_rect(w);
    set_clip_rect(main_dc, &all);
    show_caret(w);
}
