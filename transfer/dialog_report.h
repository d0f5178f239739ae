// A transfer engine's report shown in the transfer dialog: its progress controls and message boxes.
#pragma once

#include "platform/window.h"
#include "transfer/report.h"

namespace transfer {

class DialogReport : public Report {
public:
    explicit DialogReport(Window dlg) : dlg_(dlg) {}
    void file_started(const char *name, long size) override;
    void progress(long bytes, long size) override;
    void message(const char *text) override;
    void failure(const char *title, const char *text, Severity severity) override;
    Answer ask(Question question, const char *title, const char *text, bool with_cancel) override;
private:
    Window dlg_;
};

}  // namespace transfer
