// What the cells show as Unicode: DEC Special Graphics and DEC Supplemental; and back, for text
// that comes from outside (the clipboard).
#include "terminal/unicode.h"

#include "terminal/clusters.h"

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

}  // namespace

void append_utf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

char32_t cell_unicode(Cell cell)
{
    if (cell & ATTR_CLUSTER) {
        const std::u32string &text = cluster_text(cell & CELL_CHAR);
        return text.empty() ? U' ' : text[0];
    }
    if (cell & ATTR_UNICODE) return cell & CELL_CHAR;
    uint8_t code = uint8_t(cell & 0xFF);
    if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) return U' ';
    if ((cell & ATTR_SPECIAL) && code >= 0x5F && code <= 0x7E) return special_graphics[code - 0x5F];
    if (code >= 0xA0) return supplemental(code);
    return code;
}

uint8_t unicode_cell_code(char32_t c)
{
    for (int code = 0xA0; code <= 0xFF; ++code)
        if (supplemental(uint8_t(code)) == c && c != U'\uFFFD')
            return uint8_t(code);
    if (c < 0x80)
        return uint8_t(c);
    return '?';
}

std::string utf8_from_cells(const Cell *cells, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) {
        Cell cell = cells[i];
        if (cell & ATTR_WIDE_TAIL)
            continue;   // its character is in the left half
        if (cell & ATTR_CLUSTER) {
            for (char32_t c : cluster_text(cell & CELL_CHAR)) append_utf8(out, c);
            continue;
        }
        Cell code = cell & CELL_CHAR;
        if ((code == '\r' || code == '\n') && !(cell & ATTR_UNICODE))
            out += char(code);
        else
            append_utf8(out, cell_unicode(cell));
    }
    return out;
}

int windows_1252_byte(char32_t c)
{
    static const char16_t high[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                      0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D,
                                      0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    for (int i = 0; i < 32; ++i)
        if (high[i] && high[i] == c)
            return 0x80 + i;
    return -1;
}

std::string bytes_from_utf8(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        uint8_t b = uint8_t(text[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        bool truncated = extra > 0 && i + size_t(extra) >= text.size();
        if (extra < 0 || truncated) {
            out += '?';
            ++i;
            continue;
        }
        char32_t c = extra == 0 ? b : char32_t(b & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k)
            c = (c << 6) | (uint8_t(text[i + size_t(k)]) & 0x3F);
        out += char(unicode_cell_code(c));
        i += size_t(extra) + 1;
    }
    return out;
}
