// Message boxes in the headless backend: each is answered as the command line says and kept
// until the run ends, when the report shows them.
#include "platform/headless/headless.h"
#include "tools/orx-transfer/session.h"

namespace {
ConsoleReport *shown_by = nullptr;
}

void take_message_boxes(ConsoleReport &report)
{
    headless::reset();
    headless::set_box_answer(report.box_answer(mb_yes_no));
    shown_by = &report;
}

void release_message_boxes()
{
    if (!shown_by)
        return;
    for (const auto &box : headless::message_boxes())
        shown_by->notice(box.title.c_str(), box.text.c_str());
    shown_by = nullptr;
}
