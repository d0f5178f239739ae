// Fonts: the "vtascii" and "vtspecl" faces in any cell size, the stock OEM and system fonts,
// and text glyphs from DejaVu Sans Mono fitted to the cell.
#include "platform/qt/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <map>
#include <memory>

namespace qtb {

namespace {

constexpr Font oem_font_id = 1, system_font_id = 2;

struct FontTable {
    std::map<Font, std::unique_ptr<FontObj>> fonts;
    Font next = 16;
};

FontTable &table()
{
    static FontTable t;
    return t;
}

QString text_family()
{
    static const QString family = [] {
        for (const QString &f : {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")})
            if (QFontDatabase::hasFamily(f))
                return f;
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return family;
}

bool face_is(const std::string &face, const char *name)
{
    return QString::fromStdString(face).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// How text glyphs of one cell size are laid out: the pixel size that fits the cell's height,
// a horizontal stretch when the cell is much wider or narrower than the font, and the baseline.
struct Fit { QFont font; qreal stretch = 1, x = 0; int baseline = 0; };

Fit fit_for(int w, int h, bool bold)
{
    Fit fit;
    fit.font = QFont(text_family());
    fit.font.setBold(bold);
    fit.font.setHintingPreference(QFont::PreferFullHinting);
    fit.font.setStyleStrategy(QFont::PreferAntialias);
    int px = std::max(4, h);
    for (; px > 4; --px) {
        fit.font.setPixelSize(px);
        QFontMetricsF m(fit.font);
        if (m.ascent() + m.descent() <= h + 0.5)
            break;
    }
    fit.font.setPixelSize(px);
    QFontMetricsF m(fit.font);
    // A cell several glyphs wide (double width) stretches the glyph by that whole factor, so a
    // wide letter is its normal letter doubled; a cell too narrow squeezes it to fit.
    qreal advance = m.horizontalAdvance(QLatin1Char('M'));
    fit.stretch = std::max<qreal>(1, std::round(w / (advance * 1.25)));
    if (advance * fit.stretch > w)
        fit.stretch = w / advance;
    fit.x = (w - advance * fit.stretch) / 2;
    fit.baseline = int(m.ascent() + (h - m.ascent() - m.descent()) / 2 + 0.5);
    return fit;
}

const Fit &cached_fit(int w, int h, bool bold)
{
    static std::map<std::tuple<int, int, bool>, Fit> fits;
    auto key = std::make_tuple(w, h, bold);
    auto it = fits.find(key);
    if (it == fits.end())
        it = fits.emplace(key, fit_for(w, h, bold)).first;
    return it->second;
}

// Text in the mask, centred: DejaVu Sans Mono where it has the characters, the fonts Qt falls back
// to (fontconfig's choice) for the others, squeezed when wider than the mask.
void draw_text(QImage &mask, const QString &text, const FontObj &f)
{
    const Fit &fit = cached_fit(f.cell_w, f.cell_h, f.bold);
    QPainter p(&mask);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(fit.font);
    p.setPen(Qt::black);
    qreal advance = std::max<qreal>(1, QFontMetricsF(fit.font).horizontalAdvance(text));
    qreal stretch = std::min(fit.stretch, mask.width() / advance);
    p.translate((mask.width() - advance * stretch) / 2, fit.baseline);
    p.scale(stretch, 1);
    p.drawText(QPointF(0, 0), text);
}

void draw_text_glyph(QImage &mask, char32_t ch, const FontObj &f)
{
    draw_text(mask, QString::fromUcs4(&ch, 1), f);
}

// The control pictures of DEC Special Graphics (HT, FF, CR, LF, NL, VT): two small letters
// on a diagonal, as the terminal shows them.
bool draw_control_picture(QImage &mask, char32_t ch, const FontObj &f)
{
    static constexpr struct { char32_t ch; char first, second; } pictures[] = {
        {0x2409, 'H', 'T'}, {0x240C, 'F', 'F'}, {0x240D, 'C', 'R'},
        {0x240A, 'L', 'F'}, {0x2424, 'N', 'L'}, {0x240B, 'V', 'T'},
    };
    for (const auto &p : pictures) {
        if (p.ch != ch)
            continue;
        QFont font(text_family());
        font.setPixelSize(std::max(4, f.cell_h * 9 / 20));
        font.setStretch(QFont::Condensed);
        QPainter painter(&mask);
        painter.setFont(font);
        painter.setPen(Qt::black);
        int half_w = f.cell_w / 2, half_h = f.cell_h / 2;
        painter.drawText(QRect(0, 0, half_w + 1, half_h + 1), Qt::AlignCenter, QString(QLatin1Char(p.first)));
        painter.drawText(QRect(half_w, half_h, f.cell_w - half_w, f.cell_h - half_h), Qt::AlignCenter, QString(QLatin1Char(p.second)));
        return true;
    }
    return false;
}

// The VT220's error character: a question mark turned round.
void draw_error_glyph(QImage &mask, const FontObj &f)
{
    QImage q(mask.size(), QImage::Format_Alpha8);
    q.fill(0);
    draw_text_glyph(q, U'?', f);
    mask = q.mirrored(true, false);
}

void add_underline(QImage &mask, const FontObj &f)
{
    int thickness = std::max(1, f.cell_h / 14);
    int row = std::min(baseline_of(f) + 1, f.cell_h - thickness);
    for (int y = row; y < row + thickness; ++y)
        std::fill_n(mask.scanLine(y), mask.width(), uint8_t(255));
}

QImage make_glyph(const FontObj &f, uint8_t byte)
{
    QImage mask(f.cell_w, f.cell_h, QImage::Format_Alpha8);
    mask.fill(0);
    char32_t ch = f.special && byte >= 0x5F && byte <= 0x7E ? dec_special_character(byte) : byte_to_unicode(f.page, byte);
    if (byte == 0xA8 && f.dec_error_glyph)
        draw_error_glyph(mask, f);
    else if (ch && !draw_line_art(mask, ch, f.bold) && !draw_control_picture(mask, ch, f))
        draw_text_glyph(mask, ch, f);
    if (f.underline)
        add_underline(mask, f);
    return mask;
}

bool is_blank(const QImage &mask)
{
    for (int y = 0; y < mask.height(); ++y) {
        const uchar *line = mask.constScanLine(y);
        if (std::any_of(line, line + mask.width(), [](uchar a) { return a != 0; }))
            return false;
    }
    return true;
}

// Spaces and format characters draw nothing by right; anything else drawn as nothing has no font
// and shows the error glyph.
bool shows_nothing(const char32_t *text, int length)
{
    return std::all_of(text, text + length, [](char32_t c) {
        QChar::Category category = QChar::category(c);
        return QChar::isSpace(c) || category == QChar::Other_Format || category == QChar::Other_Control;
    });
}

// False when a character of the text is in none of the fonts Qt falls back to: its glyph would be
// the font's missing-glyph box (glyph 0).
bool fonts_have(const QString &text, const FontObj &f)
{
    QTextLayout layout(text, cached_fit(f.cell_w, f.cell_h, f.bold).font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun &run : layout.glyphRuns())
        for (quint32 glyph : run.glyphIndexes())
            if (glyph == 0)
                return false;
    return true;
}

QImage make_unicode_glyph(const FontObj &f, const char32_t *text, int length, bool wide)
{
    QImage mask(f.cell_w * (wide ? 2 : 1), f.cell_h, QImage::Format_Alpha8);
    mask.fill(0);
    bool art = length == 1 && !wide && (draw_line_art(mask, text[0], f.bold) || draw_control_picture(mask, text[0], f));
    if (!art) {
        QString s = QString::fromUcs4(text, length);
        if (fonts_have(s, f))
            draw_text(mask, s, f);
        if (is_blank(mask) && !shows_nothing(text, length))
            draw_error_glyph(mask, f);
    }
    if (f.underline)
        add_underline(mask, f);
    return mask;
}

Font add_font(std::unique_ptr<FontObj> f, Font id = 0)
{
    if (!id)
        id = table().next++;
    table().fonts[id] = std::move(f);
    return id;
}

FontObj *stock(Font id)
{
    auto it = table().fonts.find(id);
    if (it != table().fonts.end())
        return it->second.get();
    auto f = std::make_unique<FontObj>();
    bool oem = id == oem_font_id;
    f->cell_w = 8;
    f->cell_h = oem ? 14 : 16;
    f->page = oem ? CodePage::ibm_pc : CodePage::windows_ansi;
    f->request.height = f->cell_h;
    f->request.width = f->cell_w;
    f->request.face = oem ? "Terminal" : "System";
    FontObj *raw = f.get();
    add_font(std::move(f), id);
    return raw;
}

}  // namespace

FontObj *find_font(Font f)
{
    if (f == oem_font_id || f == system_font_id)
        return stock(f);
    auto it = table().fonts.find(f);
    return it == table().fonts.end() ? nullptr : it->second.get();
}

FontObj &font_or_system(Font f)
{
    FontObj *obj = find_font(f);
    return obj ? *obj : *stock(system_font_id);
}

const QImage &glyph(FontObj &f, uint8_t byte)
{
    QImage &g = f.glyphs[byte];
    if (g.isNull())
        g = make_glyph(f, byte);
    return g;
}

const QImage &unicode_glyph(FontObj &f, const char32_t *text, int length, bool wide)
{
    constexpr size_t cache_limit = 8192;   // a flood of CJK text makes glyphs again, not memory
    std::u32string key(text, size_t(length));
    if (wide)
        key.insert(key.begin(), U'\0');      // no text starts with NUL: wide glyphs apart
    auto it = f.unicode_glyphs.find(key);
    if (it != f.unicode_glyphs.end())
        return it->second;
    if (f.unicode_glyphs.size() >= cache_limit)
        f.unicode_glyphs.clear();
    return f.unicode_glyphs.emplace(key, make_unicode_glyph(f, text, length, wide)).first->second;
}

int baseline_of(const FontObj &f)
{
    return std::min(cached_fit(f.cell_w, f.cell_h, f.bold).baseline, f.cell_h - 1);
}

}  // namespace qtb

using namespace qtb;

int add_font_resource(const char *)
{
    // The faces are made by the font layer itself; it is ready when a text font is there.
    return text_family().isEmpty() ? 0 : 1;
}

Font create_font(const FontRequest &r)
{
    auto f = std::make_unique<FontObj>();
    f->request = r;
    bool vt = face_is(r.face, "vtascii") || face_is(r.face, "vtspecl");
    f->cell_h = r.height ? std::abs(r.height) : 16;
    f->cell_w = r.width ? std::abs(r.width) : std::max(1, f->cell_h / 2);
    if (f->cell_w > 256 || f->cell_h > 256)
        return 0;
    // The variant code alone tells the faces' variants apart: odd ones show the special set,
    // 'f' and 'g' are the bold ones.
    f->special = vt && (r.variant & 1);
    f->bold = r.weight >= 600 || (vt && (r.variant == 'f' || r.variant == 'g'));
    f->underline = r.underline;
    f->page = vt ? CodePage::dec_multinational : CodePage::windows_ansi;
    f->dec_error_glyph = vt;
    return add_font(std::move(f));
}

void delete_font(Font f)
{
    if (f != oem_font_id && f != system_font_id)
        table().fonts.erase(f);
}

Font stock_font(StockFont which)
{
    return which == StockFont::oem_fixed ? oem_font_id : system_font_id;
}

FontRequest font_request_of(Font f)
{
    FontObj *obj = find_font(f);
    return obj ? obj->request : FontRequest{};
}
