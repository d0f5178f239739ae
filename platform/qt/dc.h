// Device contexts of the Qt backend: the window's framebuffer context and printer contexts.
#pragma once

#include <memory>
#include <optional>

#include "platform/qt/backend.h"
#include "platform/qt/fonts.h"

namespace qtb {

struct PrinterJob;

struct DcObj {
    Window window = no_window;           // a window's context draws into its framebuffer
    Font font = 0;
    Colour text = 0x000000, bk = 0xFFFFFF;
    bool opaque = true;
    bool clipped = false;
    QRect clip;
    std::optional<QRect> painting;       // while a paint message runs: the area being painted
    std::unique_ptr<PrinterJob> printer;  // a printer's context
    AbortProc abort = nullptr;
    DcObj();
    ~DcObj();
};

DcObj *find_dc(Dc dc);
Dc add_dc(std::unique_ptr<DcObj> dc);

// Printer contexts (printer.cpp)
void printer_text_out(DcObj &dc, int x, int y, const uint8_t *bytes, int count);
TextMetrics printer_text_metrics(DcObj &dc);
void printer_fill_rect(DcObj &dc, const QRect &r, Colour c);

}  // namespace qtb
