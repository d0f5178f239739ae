// The screen as text: each row in UTF-8 with the DEC graphics shown as Unicode, and its attributes.
#include "tools/orx-screen/screen_text.h"

#include <cstdio>
#include "terminal/unicode.h"

namespace {

std::string flags_of(Cell c)
{
    std::string f;
    if (c & ATTR_BOLD) f += 'B';
    if (c & ATTR_UNDERLINE) f += 'U';
    if (c & ATTR_BLINK) f += 'K';
    if (c & ATTR_REVERSE) f += 'R';
    if (c & ATTR_SPECIAL) f += 'G';
    if (c & ATTR_PROTECTED) f += 'P';
    if (c & (ATTR_WIDE | ATTR_WIDE_TAIL)) f += 'W';
    return f;
}

}  // namespace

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
    return utf8_from_cells(cells, width);
}

namespace {

std::string colour_text(uint32_t colour)
{
    if (!colour) return "-";
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06x", unsigned(colour & 0xFFFFFF));
    return hex;
}

std::string colours_text(const CellColours &c)
{
    return colour_text(c.fg) + "/" + colour_text(c.bg);
}

}  // namespace

std::string row_colours(int row)
{
    const CellColours *colours = row_line(row).colours;
    int width = full_width();
    std::string out = "=";
    for (int c = 0; c < width;) {
        int end = c;
        while (end + 1 < width && colours[end + 1] == colours[c]) ++end;
        if (!(colours[c] == CellColours{})) {
            out.append(" ").append(std::to_string(c + 1)).append("-").append(std::to_string(end + 1));
            out.append(":").append(colours_text(colours[c]));
        }
        c = end + 1;
    }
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
        if (!f.empty()) {
            out.append(" ").append(std::to_string(c + 1)).append("-").append(std::to_string(end + 1));
            out.append(":").append(f);
        }
        c = end + 1;
    }
    return out;
}
