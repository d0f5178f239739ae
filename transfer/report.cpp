// The message line that clears itself after a run of good packets.
#include "transfer/report.h"

namespace transfer {

void MessageLine::show(Report &report, const char *text, long packet)
{
    report.message(text);
    shown_at_ = packet;
}

void MessageLine::packet_done(Report &report, long packet)
{
    if (shown_at_ >= 0 && packet - shown_at_ > 5) {
        report.message("");
        shown_at_ = -1;
    }
}

}  // namespace transfer
