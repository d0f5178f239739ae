// The XMODEM and YMODEM engines on the serial port: each runs over the comm-driver line and
// reports to the transfer dialog (none for a script), as the dialogs, scripts and tools call them.
#include "transfer/xymodem/xymodem.h"

#include "platform/dialog.h"
#include "transfer/comm_line.h"
#include "transfer/dialog_ids.h"
#include "transfer/dialog_report.h"
#include "transfer/xymodem/engine.h"

namespace {

// The dialog's report, with its boxes owned by the active window when there is no dialog. A
// receiver of announced lengths shows the percentage and bar only for a file that announced one.
class XymodemReport : public transfer::DialogReport {
public:
    XymodemReport(Window dialog, bool lengths_announced)
        : DialogReport(dialog), dialog_(dialog), lengths_announced_(lengths_announced) {}
    void file_started(const char *name, long size) override
    {
        if (lengths_announced_ && dialog_ && is_window_visible(dialog_)) {
            show_dlg_item(dialog_, id_percent, size > 0);
            show_dlg_item(dialog_, id_progress_bar, size > 0);
        }
        DialogReport::file_started(name, size);
    }
    void failure(const char *title, const char *text, transfer::Severity severity) override
    {
        transfer::DialogReport(dialog_ ? dialog_ : active_window()).failure(title, text, severity);
    }
private:
    Window dialog_;
    bool lengths_announced_;
};

// Runs one engine on the port with the dialog's report; the result as its number.
template <typename Engine>
int16_t on_port(Window dialog, Engine engine, bool lengths_announced = false)
{
    transfer::CommLine line;
    XymodemReport report(dialog, lengths_announced);
    return transfer::result_number(engine(line, report));
}

}  // namespace

int16_t xmodem_recv(Window dialog, const char *path, int16_t flags)
{
    return on_port(dialog, [&](transfer::Line &line, transfer::Report &report) {
        return xymodem::receive_xmodem(line, report, path, (flags & 4) != 0);
    });
}

int16_t xmodem_send(Window dialog, const char *path, int16_t block_size)
{
    return on_port(dialog, [&](transfer::Line &line, transfer::Report &report) {
        return xymodem::send_xmodem(line, report, path, block_size);
    });
}

int16_t ymodem_send(Window dialog, const char *name, int16_t spec_typed, int16_t block_size)
{
    return on_port(dialog, [&](transfer::Line &line, transfer::Report &report) {
        return xymodem::send_ymodem(line, report, dialog, name, spec_typed != 0, block_size);
    });
}

int16_t ymodem_recv(Window dialog, const char *download_dir, int16_t streaming)
{
    return on_port(dialog, [&](transfer::Line &line, transfer::Report &report) {
        return xymodem::receive_ymodem(line, report, download_dir, streaming != 0);
    }, true);
}
