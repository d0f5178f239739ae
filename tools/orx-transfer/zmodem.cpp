// orx-transfer zmodem: the ZMODEM engines with the choices of their dialogs.
#include <cstdio>
#include <string>

#include "tools/orx-transfer/protocols.h"
#include "transfer/zmodem/zmodem.h"

int zmodem_main(Transfer &t)
{
    const int text = take_option(t, "--text") ? 1 : 0;
    if (t.sending) {
        if (t.operands.empty())
            return usage_error(t, "FILE... or a quoted wildcard to send");
        // One operand with wildcards is a typed specification; otherwise the names go into a list file.
        const std::string &first = t.operands[0];
        if (t.operands.size() == 1 && first.find_first_of("*?") != std::string::npos)
            return run_engine(t, 240, Protocol::zmodem, first, [&](Window dlg) { return zput(dlg, first.c_str(), 1, text); });
        const std::string list = make_list_file(t.operands);
        if (list.empty())
            return usage_error(t, "cannot create a list file");
        const int status = run_engine(t, 240, Protocol::zmodem, "", [&](Window dlg) { return zput(dlg, list.c_str(), 0, text); });
        std::remove(list.c_str());
        return status;
    }
    std::string dir;
    if (!receive_directory(t, dir))
        return exit_usage;
    return run_engine(t, 241, Protocol::zmodem, dir, [&](Window dlg) { return zrecv(dlg, dir.c_str(), text); });
}
