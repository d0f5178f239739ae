// The B-Plus engines on the port for dialog 250: the comm-driver line, the report that shows the
// transfer in the dialog (or in boxes while none is open), the files behind the interface block,
// and the program's entries bplus_recv and bplus_send.
#include "transfer/bplus/bplus.h"
#include "transfer/bplus/session.h"
#include "transfer/comm_line.h"
#include "transfer/dialog_report.h"
#include "transfer/services.h"

namespace {
using transfer::Answer;
using transfer::Question;
using transfer::Severity;

class SessionReport : public transfer::Report {
public:
    void file_started(const char *name, long size) override
    {
        if (Window dlg = bp_session.dialog)
            transfer::DialogReport(dlg).file_started(name, size);
        bp_session.total = 0;
        bp_session.last_percent = 0;
    }
    // The bar is drawn again only when its percentage changes.
    void progress(long bytes, long size) override
    {
        bp_session.total = size;
        Window dlg = bp_session.dialog;
        if (!dlg)
            return;
        xfer_show_count(dlg, bytes);
        if (size <= 0)
            return;
        long long percent = (long long)bytes * 100 / size;
        if (percent > 100)
            percent = 100;
        if (percent != bp_session.last_percent) {
            xfer_progress(dlg, bytes, size);
            bp_session.last_percent = int(percent);
        }
    }
    void message(const char *text) override { show(text, mb_icon_information); }
    void failure(const char *, const char *text, Severity severity) override
    {
        show(text, severity == Severity::stop ? mb_icon_stop : mb_icon_exclamation);
    }
    Answer ask(Question question, const char *title, const char *text, bool with_cancel) override
    {
        return transfer::DialogReport(bp_session.dialog).ask(question, title, text, with_cancel);
    }

private:
    static void show(const char *text, unsigned icon)
    {
        if (bp_session.dialog)
            xfer_message(bp_session.dialog, text);
        else
            message_box(bp_session.owner, text, "B-Plus", icon);
    }
};

SessionReport session_report;
transfer::CommLine session_line;

bplus::DiskFiles &disk()
{
    static bplus::DiskFiles files(session_report);
    return files;
}

// The interface block's hooks, or a caller's own in their place.
class HookFiles : public bplus::Files {
public:
    explicit HookFiles(const InterfaceBlock &ib) : ib_(ib) {}
    int create(char *path, int kind, int *outcome) override { return ib_.create(path, 0, kind, outcome); }
    int open(const char *path) override { return ib_.open(path); }
    int close(int handle) override { return ib_.close(handle); }
    int read(int handle, uint8_t *buffer, int count) override { return ib_.read(handle, buffer, count); }
    int write(int handle, const uint8_t *buffer, int count) override { return ib_.write(handle, buffer, count); }
    long size(int handle) override { return ib_.size(handle); }
    void resume_positioned(int handle) override { ib_.resume_positioned(handle); }
private:
    const InterfaceBlock &ib_;
};

int run(transfer::Result (*engine)(const bplus::Session &, const char *), const char *path, InterfaceBlock *ib)
{
    HookFiles files(*ib);
    return engine({session_line, session_report, *ib->protocol, files}, path) == transfer::Result::ok ? 1 : 0;
}
}  // namespace

transfer::Report &bp_session_report() { return session_report; }
transfer::Line &bp_session_line() { return session_line; }

void bp_fill_interface(InterfaceBlock &ib, ProtocolBlock *pb)
{
    ib.protocol = pb;
    ib.create = [](char *path, int, int kind, int *outcome) { return disk().create(path, kind, outcome); };
    ib.open = [](const char *path) { return disk().open(path); };
    ib.close = [](int handle) { return disk().close(handle); };
    ib.read = [](int handle, uint8_t *buffer, int count) { return disk().read(handle, buffer, count); };
    ib.write = [](int handle, const uint8_t *buffer, int count) { return disk().write(handle, buffer, count); };
    ib.size = [](int handle) { return disk().size(handle); };
    ib.resume_positioned = [](int handle) { disk().resume_positioned(handle); };
}

int bplus_recv(const char *path, InterfaceBlock *ib) { return run(bplus::download, path, ib); }
int bplus_send(const char *path, InterfaceBlock *ib) { return run(bplus::upload, path, ib); }
