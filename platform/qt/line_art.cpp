// Glyphs drawn by rule rather than from a font: box drawing, blocks, shades, the scan lines and
// the diamond of DEC Special Graphics. Strokes run to the cell edges at fixed rows and columns,
// so neighbouring cells join exactly.
#include <cmath>

#include "platform/qt/fonts.h"

namespace qtb {

namespace {

// Arms of a box-drawing character: 0 none, 1 single line, 2 double line.
struct Arms { char32_t ch; uint8_t left, right, up, down; };

constexpr Arms box_arms[] = {
    {0x2500, 1, 1, 0, 0}, {0x2502, 0, 0, 1, 1}, {0x250C, 0, 1, 0, 1}, {0x2510, 1, 0, 0, 1},
    {0x2514, 0, 1, 1, 0}, {0x2518, 1, 0, 1, 0}, {0x251C, 0, 1, 1, 1}, {0x2524, 1, 0, 1, 1},
    {0x252C, 1, 1, 0, 1}, {0x2534, 1, 1, 1, 0}, {0x253C, 1, 1, 1, 1},
    {0x2550, 2, 2, 0, 0}, {0x2551, 0, 0, 2, 2}, {0x2552, 0, 2, 0, 1}, {0x2553, 0, 1, 0, 2},
    {0x2554, 0, 2, 0, 2}, {0x2555, 2, 0, 0, 1}, {0x2556, 1, 0, 0, 2}, {0x2557, 2, 0, 0, 2},
    {0x2558, 0, 2, 1, 0}, {0x2559, 0, 1, 2, 0}, {0x255A, 0, 2, 2, 0}, {0x255B, 2, 0, 1, 0},
    {0x255C, 1, 0, 2, 0}, {0x255D, 2, 0, 2, 0}, {0x255E, 0, 2, 1, 1}, {0x255F, 0, 1, 2, 2},
    {0x2560, 0, 2, 2, 2}, {0x2561, 2, 0, 1, 1}, {0x2562, 1, 0, 2, 2}, {0x2563, 2, 0, 2, 2},
    {0x2564, 2, 2, 0, 1}, {0x2565, 1, 1, 0, 2}, {0x2566, 2, 2, 0, 2}, {0x2567, 2, 2, 1, 0},
    {0x2568, 1, 1, 2, 0}, {0x2569, 2, 2, 2, 0}, {0x256A, 2, 2, 1, 1}, {0x256B, 1, 1, 2, 2},
    {0x256C, 2, 2, 2, 2},
};

struct Pen {
    QImage &m;
    void fill(int x0, int y0, int x1, int y1) const     // inclusive corners, clipped to the cell
    {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0);
        x1 = std::min(x1, m.width() - 1), y1 = std::min(y1, m.height() - 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                m.scanLine(y)[x] = 255;
    }
};

// Geometry shared by every line glyph of a cell size.
struct Grid {
    int w, h, th, tv, vx, dh, dv;
    Grid(int width, int height, bool bold)
        : w(width), h(height),
          th(std::max(1, int(std::lround(height / 16.0))) + (bold ? 1 : 0)),
          tv(std::max(1, int(std::lround(width / 10.0))) + (bold ? 1 : 0)),
          vx((width - tv) / 2),
          dh(std::max(th + 1, (height + 4) / 9)),
          dv(std::max(tv + 1, (width + 3) / 6)) {}
    // Top row of the horizontal stroke at DEC scan line k (1..9); scan line 5 is the centre.
    int scan_row(int k) const { return int(std::lround((h - 1) * (k - 1) / 8.0)) - (th - 1) / 2; }
    int hy() const { return scan_row(5); }
};

void draw_box(const Pen &pen, const Grid &g, const Arms &a)
{
    int hy = g.hy();
    bool vdouble = a.up == 2 || a.down == 2, hdouble = a.left == 2 || a.right == 2;
    // How far the horizontal arms reach past the centre column, and the vertical ones past the centre row.
    int x_lo = g.vx - (vdouble ? g.dv : 0), x_hi = g.vx + g.tv - 1 + (vdouble ? g.dv : 0);
    int y_lo = hy - (hdouble ? g.dh : 0), y_hi = hy + g.th - 1 + (hdouble ? g.dh : 0);
    auto horizontal = [&](int x0, int x1, int weight) {
        if (weight == 1)
            pen.fill(x0, hy, x1, hy + g.th - 1);
        else if (weight == 2)
            for (int row : {hy - g.dh, hy + g.dh})
                pen.fill(x0, row, x1, row + g.th - 1);
    };
    auto vertical = [&](int y0, int y1, int weight) {
        if (weight == 1)
            pen.fill(g.vx, y0, g.vx + g.tv - 1, y1);
        else if (weight == 2)
            for (int col : {g.vx - g.dv, g.vx + g.dv})
                pen.fill(col, y0, col + g.tv - 1, y1);
    };
    horizontal(0, x_hi, a.left);
    horizontal(x_lo, g.w - 1, a.right);
    vertical(0, y_hi, a.up);
    vertical(y_lo, g.h - 1, a.down);
}

void draw_shade(QImage &m, int level)          // 1 light, 2 medium, 3 dark
{
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x) {
            bool on = level == 2 ? (x + y) % 2 == 0 : level == 1 ? (x % 2 == 0 && y % 2 == 0) : !(x % 2 == 0 && y % 2 == 0);
            m.scanLine(y)[x] = on ? 255 : 0;
        }
}

void draw_diamond(QImage &m)
{
    double cx = (m.width() - 1) / 2.0, cy = (m.height() - 1) / 2.0;
    double rx = std::max(1.0, (m.width() - 1) / 2.0), ry = std::min(rx * 1.25, cy);
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x)
            if (std::abs(x - cx) / rx + std::abs(y - cy) / ry <= 1.0)
                m.scanLine(y)[x] = 255;
}

}  // namespace

bool draw_line_art(QImage &m, char32_t ch, bool bold)
{
    Grid g(m.width(), m.height(), bold);
    Pen pen{m};
    for (const auto &a : box_arms)
        if (a.ch == ch) {
            draw_box(pen, g, a);
            return true;
        }
    int half_w = g.w / 2, half_h = g.h / 2;
    switch (ch) {
    case 0x23BA: pen.fill(0, g.scan_row(1), g.w - 1, g.scan_row(1) + g.th - 1); return true;
    case 0x23BB: pen.fill(0, g.scan_row(3), g.w - 1, g.scan_row(3) + g.th - 1); return true;
    case 0x23BC: pen.fill(0, g.scan_row(7), g.w - 1, g.scan_row(7) + g.th - 1); return true;
    case 0x23BD: pen.fill(0, g.scan_row(9), g.w - 1, g.scan_row(9) + g.th - 1); return true;
    case 0x2580: pen.fill(0, 0, g.w - 1, half_h - 1); return true;
    case 0x2584: pen.fill(0, half_h, g.w - 1, g.h - 1); return true;
    case 0x2588: pen.fill(0, 0, g.w - 1, g.h - 1); return true;
    case 0x258C: pen.fill(0, 0, half_w - 1, g.h - 1); return true;
    case 0x2590: pen.fill(half_w, 0, g.w - 1, g.h - 1); return true;
    case 0x2591: draw_shade(m, 1); return true;
    case 0x2592: draw_shade(m, 2); return true;
    case 0x2593: draw_shade(m, 3); return true;
    case 0x25C6: draw_diamond(m); return true;
    default: return false;
    }
}

char32_t dec_special_character(uint8_t byte)
{
    // DEC Special Graphics, 0x5F-0x7E.
    static constexpr char16_t set[32] = {
        0x0000, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0,   // blank ◆ ▒ HT FF CR LF °
        0x00B1, 0x2424, 0x240B, 0x2518, 0x2510, 0x250C, 0x2514, 0x253C,   // ± NL VT ┘ ┐ ┌ └ ┼
        0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524, 0x2534,   // scan 1 3 5 7 9 ├ ┤ ┴
        0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,   // ┬ │ ≤ ≥ π ≠ £ ·
    };
    return byte >= 0x5F && byte <= 0x7E ? set[byte - 0x5F] : byte;
}

}  // namespace qtb
