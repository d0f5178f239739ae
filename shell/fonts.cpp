// Platform fonts for the emulator's font ids, made on first use and kept for the run.
#include "shell/fonts.h"

#include <map>

#include "terminal/charsets.h"

namespace {

CellSize base{7, 11};
int w132 = 7;
std::map<std::pair<int, bool>, Font> made;

FontRequest request_for(FontId f, bool underline)
{
    const FontShape &shape = font_shape(f);
    FontRequest r;
    r.face = shape.face ? shape.face : "";
    r.variant = shape.variant;
    r.underline = underline;
    if (shape.small) {
        r.width = 5;
        r.height = 9;
    } else {
        int w = shape.for_132 && shape.height_units == 1 ? w132 : base.width;
        r.width = w * shape.width_units;
        r.height = base.height * shape.height_units;
    }
    return r;
}

}  // namespace

void compute_base_cell()
{
    base.height = screen_height() > 480 ? 14 : 11;
    base.width = screen_width() > 720 ? 9 : screen_width() == 720 ? 8 : 7;
    int full_client = screen_width() - 2 * border_width() - vscroll_width();
    w132 = full_client / 132 > 0 ? full_client / 132 : 1;
}

CellSize base_cell() { return base; }
int width132() { return w132; }

bool create_font_set()
{
    return platform_font(FontId::normal, false) != 0;
}

void release_font_set()
{
    for (auto &[key, font] : made)
        delete_font(font);
    made.clear();
}

Font platform_font(FontId f, bool underline)
{
    if (f == FontId::oem_fixed)
        return stock_font(StockFont::oem_fixed);
    if (f == FontId::system)
        return stock_font(StockFont::system);
    auto key = std::make_pair(int(f), underline);
    auto it = made.find(key);
    if (it != made.end())
        return it->second;
    Font font = create_font(request_for(f, underline));
    if (font)
        made[key] = font;
    return font;
}

CellSize cell_of(FontId f)
{
    if (f == FontId::oem_fixed || f == FontId::system) {
        FontRequest r = font_request_of(platform_font(f, false));
        return {r.width, r.height};
    }
    FontRequest r = request_for(f, false);
    return {r.width, r.height};
}

CellSize single_cell()
{
    const FontShape &shape = font_shape(terminal_state.font_in_use);
    CellSize c = cell_of(terminal_state.font_in_use);
    if (terminal_state.font_in_use != FontId::oem_fixed && terminal_state.font_in_use != FontId::system) {
        c.width /= shape.width_units;
        c.height /= shape.height_units;
    }
    return c;
}
