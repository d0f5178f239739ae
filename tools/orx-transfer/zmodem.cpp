// orx-transfer zmodem: the ZMODEM engines with the choices of their dialogs.
#include <cstdio>
#include <string>

#include "tools/orx-transfer/protocols.h"
#include "transfer/zmodem/engine.h"

namespace {

int send(const Transfer &t, const zmodem::SendOptions &options)
{
    return run_session(t, Protocol::zmodem, [&](transfer::Line &line, transfer::Report &report) {
        return zmodem::send_files(line, report, options);
    });
}

}  // namespace

int zmodem_main(Transfer &t)
{
    const bool text = take_option(t, "--text");
    if (t.sending) {
        if (t.operands.empty())
            return usage_error(t, "FILE... or a quoted wildcard to send");
        // One operand with wildcards is a typed specification; otherwise the names go into a list file.
        const std::string &first = t.operands[0];
        if (t.operands.size() == 1 && first.find_first_of("*?") != std::string::npos)
            return send(t, {first, true, text});
        const std::string list = make_list_file(t.operands);
        if (list.empty())
            return usage_error(t, "cannot create a list file");
        const int status = send(t, {list, false, text});
        std::remove(list.c_str());
        return status;
    }
    std::string dir;
    if (!receive_directory(t, dir))
        return exit_usage;
    return run_session(t, Protocol::zmodem, [&](transfer::Line &line, transfer::Report &report) {
        return zmodem::receive_files(line, report, {dir, text});
    });
}
