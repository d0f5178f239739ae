// orx-transfer xmodem|ymodem: the XMODEM and YMODEM engines with the options of their dialogs.
#include <cstdio>

#include "tools/orx-transfer/protocols.h"
#include "transfer/xymodem/files.h"
#include "transfer/xymodem/xymodem.h"

int xmodem_main(Transfer &t)
{
    xymodem::overwrite_existing = t.overwrite;
    if (t.sending) {
        const int16_t block = take_option(t, "--1k") ? 1024 : 128;
        if (t.operands.size() != 1)
            return usage_error(t, "one FILE to send");
        return run_engine(t, 220, Protocol::xmodem, t.operands[0], [&](Window dlg) { return xmodem_send(dlg, t.operands[0].c_str(), block); });
    }
    const int16_t flags = take_option(t, "--crc") ? 4 : 0;
    if (t.operands.size() != 1)
        return usage_error(t, "one FILE to receive into");
    return run_engine(t, 221, Protocol::xmodem, t.operands[0], [&](Window dlg) { return xmodem_recv(dlg, t.operands[0].c_str(), flags); });
}

int ymodem_main(Transfer &t)
{
    xymodem::overwrite_existing = t.overwrite;
    if (t.sending) {
        const int16_t block = take_option(t, "--1k") ? 1024 : 128;
        if (t.operands.empty())
            return usage_error(t, "FILE... to send");
        // The engine reads names from a list file, one per line, as the file selection writes them.
        const std::string list = make_list_file(t.operands);
        if (list.empty())
            return usage_error(t, "cannot create a list file");
        int status = run_engine(t, 230, Protocol::ymodem, "", [&](Window dlg) { return ymodem_send(dlg, list.c_str(), 0, block); });
        std::remove(list.c_str());
        return status;
    }
    const int16_t streaming = take_option(t, "-g") || take_option(t, "--ymodem-g") ? 1 : 0;
    std::string dir;
    if (!receive_directory(t, dir))
        return exit_usage;
    return run_engine(t, 231, Protocol::ymodem, dir, [&](Window dlg) { return ymodem_recv(dlg, dir.c_str(), streaming); });
}
