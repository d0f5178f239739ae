// The transfer dialog's progress controls and message boxes for an engine's report.
#include "transfer/dialog_report.h"

#include "transfer/services.h"

namespace transfer {

void DialogReport::file_started(const char *name, long size)
{
    xfer_show_name(dlg_, name);
    xfer_show_count(dlg_, 0);
    xfer_message(dlg_, "");
    if (size >= 0)
        xfer_progress_start(dlg_);
}

void DialogReport::progress(long bytes, long size)
{
    xfer_show_count(dlg_, bytes);
    xfer_progress(dlg_, bytes, size);
}

void DialogReport::message(const char *text) { xfer_message(dlg_, text); }

void DialogReport::failure(const char *title, const char *text, Severity severity)
{
    message_box(dlg_, text, title, mb_ok | (severity == Severity::stop ? mb_icon_stop : mb_icon_exclamation));
}

Answer DialogReport::ask(Question, const char *title, const char *text, bool with_cancel)
{
    const int answer = message_box(dlg_, text, title, (with_cancel ? mb_yes_no_cancel : mb_yes_no) | mb_icon_question);
    return answer == id_yes ? Answer::yes : answer == id_cancel ? Answer::cancel : Answer::no;
}

}  // namespace transfer
