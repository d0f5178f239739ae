// orx-transfer xmodem|ymodem: the XMODEM and YMODEM engines with the options of their dialogs.
#include <cstdio>

#include "tools/orx-transfer/protocols.h"
#include "transfer/xymodem/engine.h"
#include "transfer/xymodem/files.h"

namespace {

using Engine = std::function<transfer::Result(transfer::Line &, transfer::Report &)>;

}  // namespace

int xmodem_main(Transfer &t)
{
    xymodem::overwrite_existing = t.overwrite;
    const bool one_k = t.sending && take_option(t, "--1k");
    const bool crc = !t.sending && take_option(t, "--crc");
    if (t.operands.size() != 1)
        return usage_error(t, t.sending ? "one FILE to send" : "one FILE to receive into");
    const std::string path = t.operands[0];
    const Engine engine = t.sending ? Engine([&](transfer::Line &line, transfer::Report &report) {
        return xymodem::send_xmodem(line, report, path.c_str(), one_k ? 1024 : 128);
    }) : Engine([&](transfer::Line &line, transfer::Report &report) {
        return xymodem::receive_xmodem(line, report, path.c_str(), crc);
    });
    return run_session(t, Protocol::xmodem, engine);
}

int ymodem_main(Transfer &t)
{
    xymodem::overwrite_existing = t.overwrite;
    if (t.sending) {
        const int block = take_option(t, "--1k") ? 1024 : 128;
        if (t.operands.empty())
            return usage_error(t, "FILE... to send");
        // The engine reads names from a list file, one per line, as the file selection writes them.
        const std::string list = make_list_file(t.operands);
        if (list.empty())
            return usage_error(t, "cannot create a list file");
        const int status = run_session(t, Protocol::ymodem, [&](transfer::Line &line, transfer::Report &report) {
            return xymodem::send_ymodem(line, report, no_window, list.c_str(), false, block);
        });
        std::remove(list.c_str());
        return status;
    }
    const bool streaming = take_option(t, "-g") || take_option(t, "--ymodem-g");
    std::string dir;
    if (!receive_directory(t, dir))
        return exit_usage;
    return run_session(t, Protocol::ymodem, [&](transfer::Line &line, transfer::Report &report) {
        return xymodem::receive_ymodem(line, report, dir.c_str(), streaming);
    });
}
