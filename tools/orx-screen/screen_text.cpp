// The screen as text: each row in UTF-8 with the DEC graphics shown as Unicode, and its attributes.
#include "tools/orx-screen/screen_text.h"

namespace {

// DEC Special Graphics 0x5F-0x7E.
constexpr char32_t special_graphics[32] = {
    U' ',      U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0',
    U'\u00B1', U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C',
    U'\u23BA', U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534',
    U'\u252C', U'\u2502', U'\u2264', U'\u2265', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7',
};

// DEC Supplemental differs from Latin-1 at these codes; unassigned codes show as U+FFFD.
char32_t supplemental(uint8_t code)
{
    switch (code) {
    case 0xA8: return U'\u00A4';
    case 0xD7: return U'\u0152';
    case 0xDD: return U'\u0178';
    case 0xF7: return U'\u0153';
    case 0xFD: return U'\u00FF';
    case 0xA4: case 0xA6: case 0xAC: case 0xAD: case 0xAE: case 0xAF: case 0xB4: case 0xB8: case 0xBE:
    case 0xD0: case 0xDE: case 0xF0: case 0xFE: case 0xFF:
        return U'\uFFFD';
    default: return code;
    }
}

void append_utf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string flags_of(Cell c)
{
    std::string f;
    if (c & ATTR_BOLD) f += 'B';
    if (c & ATTR_UNDERLINE) f += 'U';
    if (c & ATTR_BLINK) f += 'K';
    if (c & ATTR_REVERSE) f += 'R';
    if (c & ATTR_SPECIAL) f += 'G';
    if (c & ATTR_PROTECTED) f += 'P';
    return f;
}

}  // namespace

char32_t cell_unicode(Cell cell)
{
    uint8_t code = uint8_t(cell & 0xFF);
    if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) return U' ';
    if ((cell & ATTR_SPECIAL) && code >= 0x5F && code <= 0x7E) return special_graphics[code - 0x5F];
    if (code >= 0xA0) return supplemental(code);
    return code;
}

int full_width()
{
    const TerminalState &t = terminal_state;
    if (t.screen_rows > standard_rows && t.maximised_cols > 0 && !t.cols132) return t.maximised_cols;
    return t.cols132 ? 132 : 80;
}

std::string row_text(int row)
{
    const Cell *cells = row_cells(row);
    int width = full_width();
    while (width > 0 && cell_unicode(cells[width - 1]) == U' ') --width;
    std::string out;
    for (int c = 0; c < width; ++c) append_utf8(out, cell_unicode(cells[c]));
    return out;
}

std::string row_attributes(int row)
{
    static const char *const sizes[8] = {"sw", "dw", "?2", "dh-top", "?4", "?5", "?6", "dh-bottom"};
    std::string out = sizes[terminal_state.lin_attr[row] & 7];
    const Cell *cells = row_cells(row);
    int width = full_width();
    for (int c = 0; c < width;) {
        std::string f = flags_of(cells[c]);
        int end = c;
        while (end + 1 < width && flags_of(cells[end + 1]) == f) ++end;
        if (!f.empty()) out += " " + std::to_string(c + 1) + "-" + std::to_string(end + 1) + ":" + f;
        c = end + 1;
    }
    return out;
}
