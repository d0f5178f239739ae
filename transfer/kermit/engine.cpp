// The command of one Kermit run: which machine, the first file to send, the packet buffers.
#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "settings/settings.h"
#include "transfer/kermit/kermit.h"
#include "transfer/kermit/session.h"

int kermit_window = kermit::largest_window;

namespace kermit {

namespace {

// Streaming by policy: on for network lines, which lose nothing, unless set on or off.
bool offers_streaming(const Line &line)
{
    return settings.kstream == kstream_on || (settings.kstream == kstream_auto && line.reliable());
}

// A run that cannot start is told only in a dialog; Finish from the menu has none.
void warn(transfer::Report &report, Window owner, const std::string &text)
{
    if (owner)
        report.failure("Kermit", text.c_str(), transfer::Severity::warning);
}

}  // namespace

transfer::Result run_kermit(Line &line, transfer::Report &report, Window owner, int command, const char *local,
               const char *remote, bool typed)
{
    const int op = command & 15;
    const bool finish_after = (command >> 8) != 0;
    const bool sending = op == kermit_send_text || op == kermit_send_binary;
    const bool binary = op == kermit_send_binary || op == kermit_receive_binary || op == kermit_get_binary;
    if (op < kermit_send_text || op > kermit_finish)
        return transfer::Result::failed;
    const std::string spec = remote ? remote : "";

    const char *first = nullptr;
    if (sending) {
        first = typed ? wc_getfirst(owner, spec.c_str()) : fl_getfirst(owner, spec.c_str());
        if (!first) {
            warn(report, owner, (typed ? "No Files Found Matching '" : "Unable to process '") + spec + "'");
            return transfer::Result::failed;
        }
    }
    std::unique_ptr<Session> session(new (std::nothrow) Session(line, report, binary));
    if (!session) {
        warn(report, owner, "Insufficent Memory!");
        return transfer::Result::failed;
    }
    session->p.parity = settings.parity != parity_none;
    session->p.window = std::clamp(kermit_window, 1, largest_window);
    session->p.streaming = offers_streaming(line);
    const std::string directory = local ? local : "";
    switch (op) {
    case kermit_send_text:
    case kermit_send_binary:
        return session->send_files(first, typed, finish_after);
    case kermit_receive_text:
    case kermit_receive_binary:
        return session->receive_files(directory, nullptr, false);
    case kermit_get_text:
    case kermit_get_binary:
        return session->receive_files(directory, spec.c_str(), finish_after);
    default:
        return session->finish() ? transfer::Result::ok : transfer::Result::failed;
    }
}

}  // namespace kermit
