// The printing layer: opens a job on the default printer, places text by printer line and
// column, ends pages and the job. Page changes that fail stop the printing, not the terminal.
#include "shell/printer.h"

#include "runtime/wait.h"
#include "terminal/state.h"

int16_t printer_column = 0;
int16_t printer_line = 0;
int16_t page_width = 0;
int16_t page_length = 0;
bool print_failed = false;

namespace {

constexpr int sp_out_of_disk = -4;   // abort procedure code: the spooler ran out of disk space

Dc printer_dc = 0;
int16_t char_width = 0;
int16_t line_height = 0;

void warn(Window owner, const char *text)
{
    message_box(owner, text, nullptr, mb_icon_exclamation);
}

void release_printer()
{
    set_abort_proc(printer_dc, nullptr);
    delete_dc(printer_dc);
    printer_dc = 0;
}

// The steps after the abort procedure is in place; on failure the caller releases the device.
const char *start_job()
{
    if (start_doc(printer_dc, "ORX") <= 0)
        return "STARTDOC Failed!";
    const TextMetrics tm = text_metrics(printer_dc);
    char_width = int16_t(tm.ave_char_width);
    line_height = int16_t(tm.height + tm.external_leading);
    if (char_width <= 0 || line_height <= 0)
        return "GetTextMetrics Failed!";
    printer_line = printer_column = 0;
    print_failed = false;
    const Size page = physical_page_size(printer_dc);
    if (page.width <= 0 || page.height <= 0)
        return "GETPHYPAGESIZE Failed!";
    page_length = int16_t(page.height / line_height);
    page_width = int16_t(page.width / char_width);
    return nullptr;
}

}  // namespace

PrinterDevice split_printer_device(const std::string &entry)
{
    PrinterDevice d;
    const size_t first = entry.find(',');
    d.name = entry.substr(0, first);
    if (first == std::string::npos)
        return d;
    const size_t second = entry.find(',', first + 1);
    d.driver = entry.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos)
        d.port = entry.substr(second + 1);
    return d;
}

int printer_open(Window owner)
{
    const std::string entry = profile_string("windows", "device", "");
    if (entry.empty()) {
        warn(owner, "GetProfileString Failed!");
        return 0;
    }
    const PrinterDevice device = split_printer_device(entry);
    printer_dc = create_printer_dc(device.driver.c_str(), device.name.c_str(), device.port.c_str());
    if (!printer_dc) {
        warn(owner, "CreateDC Failed!");
        return 0;
    }
    select_font(printer_dc, stock_font(StockFont::system));   // the fixed-pitch ANSI font
    set_abort_proc(printer_dc, PRINTABORT);
    if (const char *failure = start_job()) {
        warn(owner, failure);
        release_printer();
        return 0;
    }
    return 1;
}

void printer_text(const uint8_t *chars, int count)
{
    if (!printer_dc || print_failed)
        return;
    text_out(printer_dc, printer_column * char_width, printer_line * line_height, chars, count);
    printer_column = int16_t(printer_column + count);
    if (printer_column < page_width)
        return;
    printer_column = 0;
    if (printer_line < page_length) {
        ++printer_line;
        return;
    }
    if (new_frame(printer_dc) <= 0) {
        print_failed = true;
        terminal_state.printer_controller = terminal_state.auto_print = false;
        printer_end();              // with both modes off nobody else ends the job
    }
    printer_line = printer_column = 0;
}

void printer_new_page()
{
    if (!printer_dc)
        return;
    if (!print_failed && new_frame(printer_dc) <= 0)
        print_failed = true;
    printer_line = printer_column = 0;
}

void printer_end()
{
    if (!printer_dc)
        return;
    if (!print_failed && new_frame(printer_dc) > 0)
        end_doc(printer_dc);
    release_printer();
}

bool PRINTABORT(Dc, int code)
{
    if (code == sp_out_of_disk)
        pump_wait(5);
    return true;
}
