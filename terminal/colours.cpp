// The window colours: colour numbers to red-green-blue, and which of the two the text is drawn in.
#include "terminal/colours.h"

#include <algorithm>

#include "terminal/display.h"
#include "terminal/state.h"

uint32_t fg_colour = 0x000000;
uint32_t bg_colour = 0xFFFFFF;

namespace {

constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }

uint32_t foreground_rgb(int f)
{
    constexpr uint32_t table[8] = {rgb(0, 0, 0),     rgb(0, 0, 255),   rgb(0, 255, 0),   rgb(0, 255, 255),
                                   rgb(255, 0, 0),   rgb(255, 0, 255), rgb(255, 255, 0), rgb(255, 255, 255)};
    return table[f];
}

// Displays with more than 8 colours get darker backgrounds, so that bright text stays readable.
uint32_t background_rgb(int b, int f, int display_colours)
{
    uint32_t d = display_colours > 8 ? 127 : 255;
    switch (b) {
    case 0: return rgb(0, 0, 0);
    case 1: return rgb(0, 0, d);
    case 2: return rgb(0, d, 0);
    case 3: return f == 0 || display_colours < 16 ? rgb(0, 255, 255) : rgb(0, 127, 127);
    case 4: return rgb(d, 0, 0);
    case 5: return rgb(d, 0, d);
    case 6: return rgb(255, 255, 0);
    default: return rgb(255, 255, 255);
    }
}

}  // namespace

void set_colours(int foreground, int background)
{
    uint32_t fg_before = fg_colour, bg_before = bg_colour;
    if (foreground >= 0 && foreground <= 7) fg_colour = foreground_rgb(foreground);
    if (background >= 0 && background <= 7)
        bg_colour = background_rgb(background, foreground, terminal_state.display_colours);
    // The two colours are the whole window's: every cell already shown takes them too.
    if (fg_colour != fg_before || bg_colour != bg_before) terminal_display().screen_damaged();
}

uint32_t palette_rgb(int n)
{
    constexpr uint32_t basic[16] = {
        rgb(0, 0, 0),       rgb(205, 0, 0),   rgb(0, 205, 0),   rgb(205, 205, 0),
        rgb(0, 0, 238),     rgb(205, 0, 205), rgb(0, 205, 205), rgb(229, 229, 229),
        rgb(127, 127, 127), rgb(255, 0, 0),   rgb(0, 255, 0),   rgb(255, 255, 0),
        rgb(92, 92, 255),   rgb(255, 0, 255), rgb(0, 255, 255), rgb(255, 255, 255),
    };
    if (n < 16) return basic[n < 0 ? 0 : n];
    if (n < 232) {
        auto level = [](int v) { return uint32_t(v ? 55 + 40 * v : 0); };
        n -= 16;
        return rgb(level(n / 36), level(n / 6 % 6), level(n % 6));
    }
    uint32_t grey = uint32_t(8 + 10 * (std::min(n, 255) - 232));
    return rgb(grey, grey, grey);
}

void update_drawing_colours()
{
    bool reverse = (terminal_state.sgr_attr & ATTR_REVERSE) != 0;
    terminal_state.drawing_inverse = (settings.screen != 0) != reverse;
}
