// Message boxes on the console backend: the report shows each as it comes and answers it.
#include "platform/console/console.h"
#include "tools/orx-transfer/session.h"

void take_message_boxes(ConsoleReport &report)
{
    console::on_message_box([&report](const char *title, const char *text, unsigned style) {
        return report.box(title, text, style);
    });
}

void release_message_boxes() { console::on_message_box({}); }
