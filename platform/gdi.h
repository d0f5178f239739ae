// Drawing: device contexts, fonts, colours, pixel scrolling and the printer.
#pragma once

#include <cstdint>
#include <string>
#include "platform/window.h"

using Dc = int;          // 0 is "no device context"
using Font = int;        // 0 is "no font"
using Colour = uint32_t; // 0xRRGGBB

// A font asked for by face, cell size and variant code (the character-set byte).
struct FontRequest {
    int height = 0;
    int width = 0;
    int weight = 400;
    bool italic = false, underline = false, strike_out = false;
    uint8_t variant = 0;
    uint8_t pitch_and_family = 0x31;
    std::string face;
};
struct TextMetrics { int height, ascent, descent, internal_leading, external_leading, ave_char_width, max_char_width; };

int add_font_resource(const char *file);      // > 0 when the faces "vtascii" and "vtspecl" are ready
Font create_font(const FontRequest &request);
void delete_font(Font f);
enum class StockFont { oem_fixed, system };
Font stock_font(StockFont which);
FontRequest font_request_of(Font f);

Dc get_dc(Window w);                          // the window's own device context, kept for the run
void release_dc(Window w, Dc dc);
Font select_font(Dc dc, Font f);              // returns the font selected before
TextMetrics text_metrics(Dc dc);
void set_text_colour(Dc dc, Colour c);
void set_bk_colour(Dc dc, Colour c);
Colour text_colour(Dc dc);
Colour bk_colour(Dc dc);
void set_bk_opaque(Dc dc, bool opaque);
// One byte per cell; the selected font decides the glyphs.
void text_out(Dc dc, int x, int y, const uint8_t *bytes, int count);
// What one cell shows in unicode_text_out: its code points (a base and its combining marks), two
// cells wide for the left half of a wide character; a right half has none (length 0).
struct CellText {
    const char32_t *text;
    int length;
    bool wide;
};
// One entry per cell, drawn from the system's fonts in the selected font's cell size and style;
// what no font has shows as the error glyph.
void unicode_text_out(Dc dc, int x, int y, const CellText *cells, int count);
void fill_rect(Dc dc, const Rect &r, Colour c);
void invert_rect(Dc dc, const Rect &r);
// Moves the pixels of `area` by (dx, dy) within `clip` (a memory move, no repaint).
void scroll_dc(Dc dc, int dx, int dy, const Rect &area, const Rect &clip);
void set_clip_rect(Dc dc, const Rect *r);     // nullptr: no clipping

// The system profile ("windows", "device") answers "name,driver,port" for the default printer.
std::string profile_string(const char *section, const char *key, const char *fallback);
Dc create_printer_dc(const char *driver, const char *device, const char *port);   // 0 on failure
void delete_dc(Dc dc);
using AbortProc = bool (*)(Dc dc, int code);
void set_abort_proc(Dc dc, AbortProc proc);
int start_doc(Dc dc, const char *name);       // > 0 success
int new_frame(Dc dc);                         // ends a page
int end_doc(Dc dc);
int abort_doc(Dc dc);
struct Size { int width, height; };
Size physical_page_size(Dc dc);
