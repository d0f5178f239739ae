// The screen as text: each row in UTF-8 with the DEC graphics shown as Unicode, and its attributes.
#pragma once

#include <string>
#include "terminal/state.h"

// Row `row` as UTF-8, one character per stored cell of the full width, trailing blanks trimmed.
std::string row_text(int row);
// The compact attribute form: line size, then runs "FIRST-LAST:FLAGS" of 1-based columns whose
// flags are B bold, U underline, K blink, R reverse, G special graphics, P protected, W wide.
std::string row_attributes(int row);
// The cells' own colours: "=" and runs "FIRST-LAST:FG/BG", rrggbb in hex or "-" for the window's.
std::string row_colours(int row);
// Columns of a full row: 80 or 132, or the maximised width.
int full_width();
