// The font set of the window: platform fonts for the emulator's font ids, and their cell sizes.
#pragma once

#include "platform/gdi.h"
#include "terminal/state.h"

struct CellSize { int width, height; };

// The base cell (W x H) from the display, and the 132-column width from the full-screen client width.
void compute_base_cell();
CellSize base_cell();
int width132();

// Makes the base font; false when it cannot be made.
bool create_font_set();
void release_font_set();
// The platform font for an emulator font, with or without underline (made on first use).
Font platform_font(FontId f, bool underline);
CellSize cell_of(FontId f);
// The normal cell size: the cell of the font in use, halved for double-size fonts.
CellSize single_cell();
