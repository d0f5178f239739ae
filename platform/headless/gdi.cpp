// Headless drawing: fonts and device contexts kept as state, drawing calls recorded as text;
// the printer records what it prints. Also the clipboard.
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/clipboard.h"
#include "platform/headless/state.h"

using namespace headless;

namespace {

struct DcState {
    Window window = no_window;
    bool printer = false;
    Font font = 0;
    Colour text = 0x000000, back = 0xFFFFFF;
    bool opaque = true;
    AbortProc abort = nullptr;
    bool in_doc = false;
};

struct Gdi {
    std::map<Font, FontRequest> fonts;
    std::map<Dc, DcState> dcs;
    std::map<Window, Dc> window_dcs;
    int next_font = 3;                   // 1 and 2 are the stock fonts
    int next_dc = 1;
};

Gdi &gdi()
{
    static Gdi g;
    return g;
}

constexpr Font oem_font = 1, system_font = 2;

FontRequest stock_request(Font f)
{
    FontRequest r;
    r.face = f == oem_font ? "Terminal" : "System";
    r.width = 8;
    r.height = f == oem_font ? 12 : 16;
    return r;
}

PrinterFaults &faults() { return printer_faults(); }

void log(const std::string &line)
{
    if (state().record_drawing)
        state().drawing.push_back(line);
}

std::string rect_text(const Rect &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom);
}

}  // namespace

namespace headless {
void reset_gdi() { gdi() = Gdi{}; }
}

int add_font_resource(const char *) { return 1; }

Font create_font(const FontRequest &request)
{
    if (request.height <= 0 || request.width < 0)
        return 0;
    Font f = gdi().next_font++;
    gdi().fonts[f] = request;
    return f;
}

void delete_font(Font f) { gdi().fonts.erase(f); }
Font stock_font(StockFont which) { return which == StockFont::oem_fixed ? oem_font : system_font; }

FontRequest font_request_of(Font f)
{
    if (f == oem_font || f == system_font)
        return stock_request(f);
    auto it = gdi().fonts.find(f);
    return it == gdi().fonts.end() ? FontRequest{} : it->second;
}

Dc get_dc(Window w)
{
    auto it = gdi().window_dcs.find(w);
    if (it != gdi().window_dcs.end())
        return it->second;
    Dc dc = gdi().next_dc++;
    gdi().dcs[dc].window = w;
    gdi().dcs[dc].font = system_font;
    gdi().window_dcs[w] = dc;
    return dc;
}

void release_dc(Window, Dc) {}

Font select_font(Dc dc, Font f)
{
    Font old = gdi().dcs[dc].font;
    gdi().dcs[dc].font = f;
    return old;
}

TextMetrics text_metrics(Dc dc)
{
    FontRequest r = font_request_of(gdi().dcs[dc].font);
    if (gdi().dcs[dc].printer && faults().text_metrics)
        return {};
    if (gdi().dcs[dc].printer && r.height == 0) {
        r.height = 50;
        r.width = 30;
    }
    int width = r.width > 0 ? r.width : r.height / 2;
    int ascent = r.height * 4 / 5;
    return {r.height, ascent, r.height - ascent, 0, 0, width, width};
}

void set_text_colour(Dc dc, Colour c) { gdi().dcs[dc].text = c; }
void set_bk_colour(Dc dc, Colour c) { gdi().dcs[dc].back = c; }
Colour text_colour(Dc dc) { return gdi().dcs[dc].text; }
Colour bk_colour(Dc dc) { return gdi().dcs[dc].back; }
void set_bk_opaque(Dc dc, bool opaque) { gdi().dcs[dc].opaque = opaque; }

void text_out(Dc dc, int x, int y, const uint8_t *bytes, int count)
{
    std::string text(reinterpret_cast<const char *>(bytes), size_t(count > 0 ? count : 0));
    const DcState &s = gdi().dcs[dc];
    if (s.printer) {
        state().printed.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " '" + text + "'");
        return;
    }
    char head[96];
    std::snprintf(head, sizeof head, "text %d,%d font %d fg %06X bg %06X '", x, y, s.font, s.text, s.back);
    log(head + text + "'");
}

void unicode_text_out(Dc dc, int x, int y, const CellText *cells, int count)
{
    std::string text;     // code points in hex, cells apart, a right half as "-"
    for (int i = 0; i < count; ++i) {
        if (i) text += ' ';
        if (cells[i].length == 0) text += '-';
        for (int k = 0; k < cells[i].length; ++k) {
            char hex[12];
            std::snprintf(hex, sizeof hex, k ? "+%X" : "%X", unsigned(cells[i].text[k]));
            text += hex;
        }
    }
    const DcState &s = gdi().dcs[dc];
    char head[96];
    std::snprintf(head, sizeof head, "utext %d,%d font %d fg %06X bg %06X '", x, y, s.font, s.text, s.back);
    log(head + text + "'");
}

void fill_rect(Dc, const Rect &r, Colour c)
{
    char colour[16];
    std::snprintf(colour, sizeof colour, " %06X", c);
    log("fill " + rect_text(r) + colour);
}

void invert_rect(Dc, const Rect &r) { log("invert " + rect_text(r)); }

void scroll_dc(Dc, int dx, int dy, const Rect &area, const Rect &)
{
    log("scroll " + std::to_string(dx) + "," + std::to_string(dy) + " " + rect_text(area));
}

void set_clip_rect(Dc, const Rect *r) { log(r ? "clip " + rect_text(*r) : std::string("clip none")); }

std::string profile_string(const char *section, const char *key, const char *fallback)
{
    if (std::string(section) == "windows" && std::string(key) == "device" && !faults().no_default_printer) {
        if (const char *p = std::getenv("ORX_PRINTER"); p && *p)
            return p;
        return "Headless Printer,headless,LPT1:";
    }
    return fallback ? fallback : "";
}

Dc create_printer_dc(const char *, const char *device, const char *)
{
    if (!device || !*device)
        return 0;
    Dc dc = gdi().next_dc++;
    gdi().dcs[dc].printer = true;
    gdi().dcs[dc].font = 0;
    return dc;
}

void delete_dc(Dc dc) { gdi().dcs.erase(dc); }
void set_abort_proc(Dc dc, AbortProc proc) { gdi().dcs[dc].abort = proc; }

int start_doc(Dc dc, const char *name)
{
    if (faults().start_doc)
        return -1;
    gdi().dcs[dc].in_doc = true;
    state().printed.push_back(std::string("<start ") + (name ? name : "") + ">");
    return 1;
}

int new_frame(Dc)
{
    if (faults().new_frame)
        return -1;
    state().printed.push_back("<page>");
    return 1;
}

int end_doc(Dc dc)
{
    gdi().dcs[dc].in_doc = false;
    state().printed.push_back("<end>");
    return 1;
}

int abort_doc(Dc dc)
{
    gdi().dcs[dc].in_doc = false;
    state().printed.push_back("<abort>");
    return 1;
}

Size physical_page_size(Dc) { return faults().page_size ? Size{0, 0} : Size{2400, 3300}; }

bool clipboard_has_text() { return state().clipboard_has_text; }
std::string clipboard_text() { return state().clipboard_has_text ? state().clipboard : std::string(); }

bool set_clipboard_text(std::string_view text)
{
    state().clipboard = std::string(text);
    state().clipboard_has_text = true;
    return true;
}

void empty_clipboard()
{
    state().clipboard.clear();
    state().clipboard_has_text = false;
}
