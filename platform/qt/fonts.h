// The font layer: fonts asked for by face, cell size and variant, and their glyphs as
// coverage masks of exactly one cell.
#pragma once

#include <QImage>
#include <array>
#include <string>
#include <unordered_map>

#include "platform/gdi.h"
#include "platform/qt/code_pages.h"

namespace qtb {

struct FontObj {
    FontRequest request;
    int cell_w = 8, cell_h = 16;
    bool special = false;          // DEC Special Graphics in 0x5F-0x7E
    bool dec_error_glyph = false;  // 0xA8 shows the error character
    bool bold = false, underline = false;
    CodePage page = CodePage::windows_ansi;
    std::array<QImage, 256> glyphs;   // Alpha8, cell_w x cell_h, made on first use
    // Glyphs of code points and clusters (UTF-8 mode), keyed by text; wide ones are two cells wide.
    std::unordered_map<std::u32string, QImage> unicode_glyphs;
};

FontObj *find_font(Font f);
FontObj &font_or_system(Font f);
const QImage &glyph(FontObj &f, uint8_t byte);
// The glyph of a base character and its marks, one cell wide or two.
const QImage &unicode_glyph(FontObj &f, const char32_t *text, int length, bool wide);
int baseline_of(const FontObj &f);

// Procedurally drawn glyphs (line drawing, blocks, DEC symbols); false when `ch` is not one.
bool draw_line_art(QImage &mask, char32_t ch, bool bold);
// The DEC Special Graphics character at `byte` (0x5F-0x7E) as a character or line art code.
char32_t dec_special_character(uint8_t byte);

}  // namespace qtb
