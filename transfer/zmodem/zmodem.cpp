// zput and zrecv on the serial port: the engine over the comm-driver line, reporting to the dialog.
#include "transfer/zmodem/zmodem.h"

#include "platform/dialog.h"
#include "transfer/comm_line.h"
#include "transfer/dialog_ids.h"
#include "transfer/dialog_report.h"
#include "transfer/zmodem/engine.h"

namespace {

// The download dialog shows the percent and the bar only for a file whose size was announced.
class DownloadReport : public transfer::DialogReport {
public:
    explicit DownloadReport(Window dlg) : DialogReport(dlg), dlg_(dlg) {}
    void file_started(const char *name, long size) override
    {
        if (dlg_ && is_window_visible(dlg_)) {
            show_dlg_item(dlg_, id_percent, size >= 0);
            show_dlg_item(dlg_, id_progress_bar, size >= 0);
        }
        DialogReport::file_started(name, size);
    }
private:
    Window dlg_;
};

// The upload dialog leaves a new file's byte count blank until its data goes out.
class UploadReport : public transfer::DialogReport {
public:
    explicit UploadReport(Window dlg) : DialogReport(dlg), dlg_(dlg) {}
    void file_started(const char *name, long size) override
    {
        DialogReport::file_started(name, size);
        if (dlg_ && is_window_visible(dlg_))
            set_dlg_item_text(dlg_, id_byte_count, "");
    }
private:
    Window dlg_;
};

}  // namespace

int16_t zput(Window dialog, const char *name, int wildcard, int text)
{
    transfer::CommLine line;
    UploadReport report(dialog);
    const zmodem::SendOptions options{name ? name : "", wildcard != 0, text != 0, dialog};
    return transfer::result_number(zmodem::send_files(line, report, options));
}

int16_t zrecv(Window dialog, const char *directory, int text)
{
    transfer::CommLine line;
    DownloadReport report(dialog);
    const zmodem::ReceiveOptions options{directory ? directory : "", text != 0};
    return transfer::result_number(zmodem::receive_files(line, report, options));
}
