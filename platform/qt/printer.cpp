// Printing: the default printer of the system profile (ORX_PRINTER or the CUPS default) and
// printer device contexts on QPrinter, with PDF output for "pdf:PATH".
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstdlib>

#include "platform/qt/dc.h"

namespace qtb {

struct PrinterJob {
    QPrinter printer{QPrinter::ScreenResolution};
    QPainter painter;
    bool started = false;
    int pages_ended = 0;       // pages ended since the last text; a new page begins with the next text
};

DcObj::DcObj() = default;
DcObj::~DcObj() = default;

namespace {

constexpr const char *pdf_device = "PDF";

std::string env_printer()
{
    const char *v = std::getenv("ORX_PRINTER");
    return v ? v : "";
}

bool is_pdf_spec(const std::string &spec) { return spec.rfind("pdf:", 0) == 0 && spec.size() > 4; }

// Printer device units per screen pixel, so that fonts keep their size on paper.
double scale_of(const PrinterJob &job) { return job.printer.resolution() / 96.0; }

QSize scaled_cell(const DcObj &dc)
{
    FontObj &f = font_or_system(dc.font);
    double s = scale_of(*dc.printer);
    return QSize(std::max(1, int(f.cell_w * s + 0.5)), std::max(1, int(f.cell_h * s + 0.5)));
}

bool begin_page_if_due(PrinterJob &job)
{
    for (; job.pages_ended > 0; --job.pages_ended)
        if (!job.printer.newPage())
            return false;
    return true;
}

bool ask_abort_proc(DcObj &dc)
{
    return !dc.abort || dc.abort(0, 0);
}

}  // namespace

void printer_text_out(DcObj &dc, int x, int y, const uint8_t *bytes, int count)
{
    PrinterJob &job = *dc.printer;
    if (!job.started || !begin_page_if_due(job))
        return;
    FontObj &f = font_or_system(dc.font);
    QSize cell = scaled_cell(dc);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(std::max(1, int(cell.width() / 0.602)));
    font.setLetterSpacing(QFont::AbsoluteSpacing, cell.width() - QFontMetricsF(font).horizontalAdvance(QLatin1Char('M')));
    QString text;
    for (int i = 0; i < count; ++i) {
        char32_t c = byte_to_unicode(f.page, bytes[i]);
        text += c ? QString::fromUcs4(&c, 1) : QStringLiteral(" ");
    }
    job.painter.setFont(font);
    job.painter.setPen(QColor::fromRgb(dc.text));
    job.painter.drawText(QPointF(x, y + QFontMetricsF(font).ascent()), text);
}

TextMetrics printer_text_metrics(DcObj &dc)
{
    QSize cell = scaled_cell(dc);
    int ascent = cell.height() * 4 / 5;
    return {cell.height(), ascent, cell.height() - ascent, 0, 0, cell.width(), cell.width()};
}

void printer_fill_rect(DcObj &dc, const QRect &r, Colour c)
{
    PrinterJob &job = *dc.printer;
    if (job.started && begin_page_if_due(job))
        job.painter.fillRect(r, QColor::fromRgb(c));
}

}  // namespace qtb

using namespace qtb;

std::string profile_string(const char *section, const char *key, const char *fallback)
{
    std::string none = fallback ? fallback : "";
    if (!section || !key || QString(section).compare("windows", Qt::CaseInsensitive) != 0 ||
        QString(key).compare("device", Qt::CaseInsensitive) != 0)
        return none;
    std::string spec = env_printer();
    if (is_pdf_spec(spec))
        return std::string(pdf_device) + ",PDF,FILE";
    if (!spec.empty())
        return spec;
    QString name = QPrinterInfo::defaultPrinterName();
    return name.isEmpty() ? none : name.toStdString() + ",CUPS,CUPS";
}

Dc create_printer_dc(const char *, const char *device, const char *)
{
    std::string name = device ? device : "";
    auto job = std::make_unique<PrinterJob>();
    std::string spec = env_printer();
    if (name == pdf_device && is_pdf_spec(spec)) {
        job->printer.setOutputFormat(QPrinter::PdfFormat);
        job->printer.setOutputFileName(QString::fromStdString(spec.substr(4)));
        job->printer.setResolution(300);
    } else {
        QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(name));
        if (name.empty() || info.isNull())
            return 0;
        job->printer.setPrinterName(info.printerName());
    }
    auto dc = std::make_unique<DcObj>();
    dc->font = stock_font(StockFont::system);
    dc->printer = std::move(job);
    return add_dc(std::move(dc));
}

void delete_dc(Dc dc)
{
    DcObj *d = find_dc(dc);
    if (!d || !d->printer)
        return;
    if (d->printer->started)
        abort_doc(dc);
    remove_dc(dc);
}

void set_abort_proc(Dc dc, AbortProc proc)
{
    if (DcObj *d = find_dc(dc))
        d->abort = proc;
}

int start_doc(Dc dc, const char *name)
{
    DcObj *d = find_dc(dc);
    if (!d || !d->printer || d->printer->started)
        return -1;
    PrinterJob &job = *d->printer;
    job.printer.setDocName(QString::fromUtf8(name ? name : ""));
    if (!job.painter.begin(&job.printer))
        return -1;
    job.started = true;
    job.pages_ended = 0;
    return 1;
}

int new_frame(Dc dc)
{
    DcObj *d = find_dc(dc);
    if (!d || !d->printer || !d->printer->started)
        return -1;
    if (!ask_abort_proc(*d)) {
        abort_doc(dc);
        return -1;
    }
    // Qt begins pages where the spooler ends them: the next page is begun by its first text,
    // so that ending the last page does not leave an empty one behind.
    ++d->printer->pages_ended;
    return 1;
}

int end_doc(Dc dc)
{
    DcObj *d = find_dc(dc);
    if (!d || !d->printer || !d->printer->started)
        return -1;
    d->printer->started = false;
    return d->printer->painter.end() ? 1 : -1;
}

int abort_doc(Dc dc)
{
    DcObj *d = find_dc(dc);
    if (!d || !d->printer || !d->printer->started)
        return -1;
    d->printer->started = false;
    d->printer->printer.abort();
    d->printer->painter.end();
    return 1;
}

Size physical_page_size(Dc dc)
{
    DcObj *d = find_dc(dc);
    if (!d || !d->printer)
        return {0, 0};
    QRectF page = d->printer->printer.pageRect(QPrinter::DevicePixel);
    return {int(page.width()), int(page.height())};
}
