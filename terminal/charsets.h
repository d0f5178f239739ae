// Character sets and fonts: G0-G3 designation, locking shifts, line-size and bold/underline fonts.
#pragma once

#include "terminal/state.h"

// What the drawing side asks of the font layer for each font.
struct FontShape {
    const char *face;         // "vtascii" or "vtspecl"; nullptr for the platform's stock fonts
    uint8_t variant;          // the variant code; odd for special graphics
    uint8_t width_units;      // 1 base width, 2 doubled; the 132 fonts use the 132-column width
    uint8_t height_units;     // 1 base height, 2 doubled
    bool for_132;
    bool small;               // 5 x 9 cell of the small window
};
const FontShape &font_shape(FontId f);
constexpr bool is_special(FontId f) { return (static_cast<int>(f) & 1) && f < FontId::oem_fixed; }

// The font a set of this parity means on a line of this size, in the current window form and width.
FontId font_variant(bool special, uint8_t line_attr);
// The single-size font of the current form and width with the given parity.
FontId normal_size_font(bool special);

void use_font(FontId f);
void select_line_font(bool double_size);
void set_underline_font(bool on);
void set_bold_font(bool on);
// Columns usable on the cursor line for the font in use.
void update_screen_cols();

void designate(int set, uint8_t final_byte);   // ESC ( ) * + final
void lock_shift_gl(int set);                   // SI, SO, LS2, LS3
void lock_shift_gr(int set);                   // LS1R, LS2R, LS3R
// G0-G3 all the normal font of the current form, GL = G0, GR = G2, that font selected.
void reset_character_sets();
