// Drawing into a window's framebuffer: text in a font, filled and inverted rectangles, clipping
// and pixel scrolls as memory moves. Changed pixels are handed to the widget to show.
#include <QPainter>
#include <QTimer>
#include <cstring>

#include "platform/qt/dc.h"
#include "platform/qt/main_window.h"

namespace qtb {

namespace {

std::map<Dc, std::unique_ptr<DcObj>> &dcs()
{
    static std::map<Dc, std::unique_ptr<DcObj>> d;
    return d;
}

QRgb rgb(Colour c) { return 0xFF000000u | (c & 0xFFFFFF); }

// The window a context draws into, and the part of its framebuffer the context may touch.
struct Target { MainObj *window; QRect allowed; };

Target target_of(DcObj &dc)
{
    MainObj *w = find_main(dc.window);
    if (!w)
        return {nullptr, {}};
    QRect allowed = w->framebuffer.rect();
    if (dc.clipped)
        allowed &= dc.clip;
    if (dc.painting)
        allowed &= *dc.painting;         // painting, like erasing, stays inside the invalid area
    return {w, allowed};
}

void fill(QImage &img, const QRect &r, QRgb colour)
{
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        std::fill(line + r.left(), line + r.right() + 1, colour);
    }
}

QRgb blend(QRgb under, QRgb over, int a)
{
    auto mix = [a](int u, int o) { return (u * (255 - a) + o * a + 127) / 255; };
    return qRgb(mix(qRed(under), qRed(over)), mix(qGreen(under), qGreen(over)), mix(qBlue(under), qBlue(over)));
}

void draw_glyph(QImage &img, const QImage &mask, QPoint at, const QRect &allowed, QRgb colour)
{
    QRect area = QRect(at, mask.size()) & allowed;
    if (area.isEmpty())
        return;
    // Rows by their stride: scanLine() would look for a shared copy on every row of every glyph.
    uchar *pixels = img.bits();
    const qsizetype stride = img.bytesPerLine();
    const uchar *covers = mask.constBits();
    const qsizetype cover_stride = mask.bytesPerLine();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar *cover = covers + (y - at.y()) * cover_stride;
        auto *line = reinterpret_cast<QRgb *>(pixels + y * stride);
        for (int x = area.left(); x <= area.right(); ++x) {
            int a = cover[x - at.x()];
            if (a == 255)
                line[x] = colour;
            else if (a)
                line[x] = blend(line[x], colour, a);
        }
    }
}

}  // namespace

DcObj *find_dc(Dc dc)
{
    auto it = dcs().find(dc);
    return it == dcs().end() ? nullptr : it->second.get();
}

Dc add_dc(std::unique_ptr<DcObj> dc)
{
    static Dc next = 1;
    Dc id = next++;
    dcs()[id] = std::move(dc);
    return id;
}

Dc create_window_dc(Window w)
{
    auto dc = std::make_unique<DcObj>();
    dc->window = w;
    dc->font = stock_font(StockFont::system);
    return add_dc(std::move(dc));
}

void remove_dc(Dc dc)
{
    dcs().erase(dc);
}

void mark_dirty(MainObj &w, const QRect &r)
{
    if (r.isEmpty() || !w.client)
        return;
    w.dirty |= r;
    if (w.show_timer->isActive())
        return;
    // The first change after a quiet spell shows at once; a flood shows once a frame.
    constexpr qint64 frame_ms = 16;
    qint64 since = w.since_shown.isValid() ? w.since_shown.elapsed() : frame_ms;
    w.show_timer->start(int(since >= frame_ms ? 0 : frame_ms - since));
}

void show_dirty(MainObj &w)
{
    if (w.dirty.isEmpty() || !w.client)
        return;
    w.client->update(w.dirty);
    w.dirty = QRect();
    w.since_shown.restart();
}

}  // namespace qtb

using namespace qtb;

Dc get_dc(Window w)
{
    MainObj *m = find_main(w);
    return m ? m->dc : 0;
}

void release_dc(Window, Dc) {}    // the window keeps its own context for the whole run

Font select_font(Dc dc, Font f)
{
    DcObj *d = find_dc(dc);
    if (!d || !f)
        return 0;
    return std::exchange(d->font, f);
}

TextMetrics text_metrics(Dc dc)
{
    DcObj *d = find_dc(dc);
    if (!d)
        return {};
    if (d->printer)
        return printer_text_metrics(*d);
    FontObj &f = font_or_system(d->font);
    int ascent = baseline_of(f);
    return {f.cell_h, ascent, f.cell_h - ascent, 0, 0, f.cell_w, f.cell_w};
}

void set_text_colour(Dc dc, Colour c) { if (DcObj *d = find_dc(dc)) d->text = c & 0xFFFFFF; }
void set_bk_colour(Dc dc, Colour c) { if (DcObj *d = find_dc(dc)) d->bk = c & 0xFFFFFF; }
Colour text_colour(Dc dc) { DcObj *d = find_dc(dc); return d ? d->text : 0; }
Colour bk_colour(Dc dc) { DcObj *d = find_dc(dc); return d ? d->bk : 0xFFFFFF; }
void set_bk_opaque(Dc dc, bool opaque) { if (DcObj *d = find_dc(dc)) d->opaque = opaque; }

namespace {

// A run of count cells from (x, y) in the window: the background when opaque, then the glyph of
// each cell that reaches into the run (glyph_at gives nullptr for a cell with none).
template <typename GlyphAt>
void draw_cell_run(DcObj &d, int x, int y, int count, GlyphAt glyph_at)
{
    auto [w, allowed] = target_of(d);
    if (!w)
        return;
    FontObj &f = font_or_system(d.font);
    QRect run = QRect(x, y, f.cell_w * count, f.cell_h) & allowed;
    if (run.isEmpty())
        return;
    if (d.opaque)
        fill(w->framebuffer, run, rgb(d.bk));
    for (int i = 0; i < count; ++i) {
        QPoint at(x + i * f.cell_w, y);
        if (at.x() > run.right())
            continue;
        const QImage *g = glyph_at(f, i);
        if (g && at.x() + g->width() > run.left())
            draw_glyph(w->framebuffer, *g, at, run, rgb(d.text));
    }
    mark_dirty(*w, run);
}

}  // namespace

void text_out(Dc dc, int x, int y, const uint8_t *bytes, int count)
{
    DcObj *d = find_dc(dc);
    if (!d || !bytes || count <= 0)
        return;
    if (d->printer) {
        printer_text_out(*d, x, y, bytes, count);
        return;
    }
    draw_cell_run(*d, x, y, count, [bytes](FontObj &f, int i) { return &glyph(f, bytes[i]); });
}

void unicode_text_out(Dc dc, int x, int y, const CellText *cells, int count)
{
    DcObj *d = find_dc(dc);
    if (!d || d->printer || !cells || count <= 0)
        return;
    draw_cell_run(*d, x, y, count, [cells](FontObj &f, int i) -> const QImage * {
        const CellText &cell = cells[i];
        return cell.length > 0 ? &unicode_glyph(f, cell.text, cell.length, cell.wide) : nullptr;
    });
}

void fill_rect(Dc dc, const Rect &r, Colour c)
{
    DcObj *d = find_dc(dc);
    if (!d)
        return;
    if (d->printer) {
        printer_fill_rect(*d, to_qrect(r), c);
        return;
    }
    auto [w, allowed] = target_of(*d);
    if (!w)
        return;
    QRect area = to_qrect(r) & allowed;
    if (area.isEmpty())
        return;
    fill(w->framebuffer, area, rgb(c));
    mark_dirty(*w, area);
}

void invert_rect(Dc dc, const Rect &r)
{
    DcObj *d = find_dc(dc);
    if (!d)
        return;
    auto [w, allowed] = target_of(*d);
    if (!w)
        return;
    QRect area = to_qrect(r) & allowed;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(w->framebuffer.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            line[x] ^= 0x00FFFFFF;
    }
    mark_dirty(*w, area);
}

void scroll_dc(Dc dc, int dx, int dy, const Rect &area, const Rect &clip)
{
    DcObj *d = find_dc(dc);
    if (!d || (!dx && !dy))
        return;
    auto [w, allowed] = target_of(*d);
    if (!w)
        return;
    // Pixels of `area` move by (dx, dy); only destination pixels inside `clip` change.
    QRect src_area = to_qrect(area) & w->framebuffer.rect();
    QRect dest = src_area.translated(dx, dy) & to_qrect(clip) & allowed;
    if (dest.isEmpty())
        return;
    QImage &img = w->framebuffer;
    int bytes = dest.width() * int(sizeof(QRgb));
    auto move_row = [&](int y) {
        auto *to = reinterpret_cast<QRgb *>(img.scanLine(y)) + dest.left();
        auto *from = reinterpret_cast<const QRgb *>(img.constScanLine(y - dy)) + dest.left() - dx;
        std::memmove(to, from, size_t(bytes));
    };
    if (dy > 0)
        for (int y = dest.bottom(); y >= dest.top(); --y)
            move_row(y);
    else
        for (int y = dest.top(); y <= dest.bottom(); ++y)
            move_row(y);
    mark_dirty(*w, dest);
}

void set_clip_rect(Dc dc, const Rect *r)
{
    DcObj *d = find_dc(dc);
    if (!d)
        return;
    d->clipped = r != nullptr;
    if (r)
        d->clip = to_qrect(*r);
}
