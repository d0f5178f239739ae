// The two window colours and the colour numbers that select them.
#pragma once

#include <cstdint>

extern uint32_t fg_colour;     // 0xRRGGBB
extern uint32_t bg_colour;

// Colour numbers 0-7 (black, blue, green, cyan, red, magenta, brown, white), or -1 to keep that colour.
void set_colours(int foreground, int background);

// Text is drawn in bg_colour on fg_colour exactly when one of the inverse screen and the reverse
// attribute is on.
void update_drawing_colours();

// Colour n (0-255) of the 256-colour palette: 8 colours, their 8 bright forms, a 6x6x6 cube and
// 24 greys, as xterm has them.
uint32_t palette_rgb(int n);
// A cell colour (0 or COLOUR_SET | rgb) as the colour to draw: the window's colour for 0.
inline uint32_t cell_rgb(uint32_t cell_colour, uint32_t window_colour)
{
    return cell_colour ? cell_colour & 0xFFFFFF : window_colour;
}
