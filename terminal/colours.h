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
