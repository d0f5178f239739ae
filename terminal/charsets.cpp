// Character sets and fonts: which font each set holds, which is in use, and the size variants.
#include "terminal/charsets.h"

#include <algorithm>

namespace {

TerminalState &t = terminal_state;

constexpr FontShape font_shapes[font_count] = {
    {"vtascii", 'd', 1, 1, false, false},   // normal
    {"vtspecl", 'e', 1, 1, false, false},   // special
    {"vtascii", 'f', 1, 1, false, false},   // bold
    {"vtspecl", 'g', 1, 1, false, false},   // bold special
    {"vtascii", 'h', 1, 1, true, false},    // 132 normal
    {"vtspecl", 'i', 1, 1, true, false},    // 132 special
    {"vtascii", 'd', 2, 1, false, false},   // double-width normal
    {"vtspecl", 'e', 2, 1, false, false},   // double-width special
    {"vtascii", 'j', 2, 2, false, false},   // double-height normal
    {"vtspecl", 'k', 2, 2, false, false},   // double-height special
    {"vtascii", 'h', 2, 1, true, false},    // 132 double-width normal
    {"vtspecl", 'i', 2, 1, true, false},    // 132 double-width special
    {"vtascii", 'l', 2, 2, false, false},   // 132 double-height normal (base width, like the 80 one)
    {"vtspecl", 'm', 2, 2, false, false},   // 132 double-height special
    {"vtascii", 'n', 1, 1, false, true},    // small normal
    {"vtspecl", 'o', 1, 1, false, true},    // small special
    {nullptr, 0, 1, 1, false, false},       // OEM fixed (charset IBM)
    {nullptr, 0, 1, 1, false, false},       // system (charset ANSI)
};

FontId with_parity(FontId even, bool special)
{
    return static_cast<FontId>(static_cast<int>(even) + (special ? 1 : 0));
}

bool large_dec_window()
{
    return charset_is_dec() && !t.small_window;
}

FontId &gl_font()
{
    return t.g_fonts[t.gl_set];
}

// After the font in GL changed: underline and bold follow sgr_attr in the large window.
void follow_rendition()
{
    if (t.small_window) return;
    set_underline_font(t.sgr_attr & ATTR_UNDERLINE);
    set_bold_font(t.sgr_attr & ATTR_BOLD);
}

}  // namespace

const FontShape &font_shape(FontId f)
{
    return font_shapes[static_cast<int>(f)];
}

FontId font_variant(bool special, uint8_t line_attr)
{
    if (t.small_window) return with_parity(FontId::small_normal, special);
    if (line_attr & LINE_DOUBLE_HEIGHT)
        return with_parity(t.cols132 ? FontId::dh132_normal : FontId::dh_normal, special);
    if (line_attr & LINE_DOUBLE_WIDTH)
        return with_parity(t.cols132 ? FontId::dw132_normal : FontId::dw_normal, special);
    return with_parity(t.cols132 ? FontId::normal132 : FontId::normal, special);
}

FontId normal_size_font(bool special)
{
    return font_variant(special, 0);
}

void use_font(FontId f)
{
    t.font_in_use = f;
    t.special_attr = is_special(f) ? ATTR_SPECIAL : 0;
}

void update_screen_cols()
{
    bool double_size = t.lin_attr[t.cursor_row] != 0 && charset_is_dec();
    int cols;
    if (t.screen_rows > standard_rows && t.maximised_cols > 0) {
        cols = t.cols132 ? line_cells : t.maximised_cols;
        if (double_size) cols /= 2;
    } else if (!charset_is_dec()) {
        cols = 80;
    } else if (double_size) {
        cols = t.cols132 ? 66 : 40;
    } else {
        cols = t.cols132 ? 132 : 80;
    }
    t.screen_cols = int16_t(std::clamp(cols, 1, line_cells));
}

void select_line_font(bool double_size)
{
    if (!large_dec_window()) return;
    uint8_t attr = double_size ? t.lin_attr[t.cursor_row] : 0;
    if (double_size && attr == 0) attr = LINE_DOUBLE_WIDTH;
    gl_font() = font_variant(is_special(gl_font()), attr);
    use_font(gl_font());
    update_screen_cols();
}

void set_underline_font(bool on)
{
    if (!large_dec_window()) return;
    int f = static_cast<int>(t.font_in_use);
    if (f >= large_font_count || t.font_underlined[f] == on) return;
    // The underlined copy replaces the font wherever it is referenced: the flag is per font.
    t.font_underlined[f] = on;
    use_font(t.font_in_use);
}

void set_bold_font(bool on)
{
    if (!large_dec_window() || t.cols132 || t.display_height < 348) return;
    FontId from = gl_font(), to = from;
    if (on && from == FontId::normal) to = FontId::bold;
    if (on && from == FontId::special) to = FontId::bold_special;
    if (!on && from == FontId::bold) to = FontId::normal;
    if (!on && from == FontId::bold_special) to = FontId::special;
    if (to == from) return;
    t.font_underlined[static_cast<int>(to)] = t.font_underlined[static_cast<int>(from)];
    gl_font() = to;
    use_font(to);
}

void designate(int set, uint8_t final_byte)
{
    if (!charset_is_dec()) return;
    t.g_fonts[set] = font_variant(final_byte == '0', t.lin_attr[t.cursor_row]);
    if (set == t.gl_set) {
        use_font(gl_font());
        follow_rendition();
    }
}

void lock_shift_gl(int set)
{
    if (!charset_is_dec() || set == t.gl_set) return;
    if (set >= 2) t.g_fonts[set] = font_variant(is_special(t.g_fonts[set]), t.lin_attr[t.cursor_row]);
    t.gl_set = uint8_t(set);
    use_font(gl_font());
    if (set < 2 && t.lin_attr[t.cursor_row] != 0) select_line_font(true);
    follow_rendition();
}

void lock_shift_gr(int set)
{
    if (charset_is_dec()) t.gr_set = uint8_t(set);
}

void reset_character_sets()
{
    FontId normal = normal_size_font(false);
    t.g_fonts.fill(normal);
    t.gl_set = 0;
    t.gr_set = 2;
    if (charset_is_dec()) use_font(normal);
    else use_font(settings.charset == charset_ibm ? FontId::oem_fixed : FontId::system);
}
