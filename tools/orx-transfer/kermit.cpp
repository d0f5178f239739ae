// orx-transfer kermit: send, receive, get from a server and finish a server, as the Kermit
// dialogs and the Kermit Finish command start them, with the engine on the console's line and report.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/settings.h"
#include "tools/orx-transfer/protocols.h"
#include "transfer/kermit/kermit.h"
#include "transfer/kermit/session.h"

namespace {

// Options every Kermit command shares: the mode (binary unless --text; --binary is accepted), a
// 7-bit line (space parity), which makes the engine ask for eighth-bit prefixing, the window
// offered and streaming offered whatever the line.
struct Mode {
    int base;
    bool finish;
    bool seven_bit;
    int window;
    bool stream;
    std::string bad;                 // a usage error, or empty
};

Mode take_mode(Transfer &t, int text_command, int binary_command)
{
    Mode m;
    take_option(t, "--binary");
    m.base = take_option(t, "--text") ? text_command : binary_command;
    m.finish = take_option(t, "--finish");
    m.seven_bit = take_option(t, "--7bit");
    m.stream = take_option(t, "--stream");
    m.window = take_option(t, "--no-window") ? 1 : kermit_window;
    constexpr std::string_view window_option = "--window=";
    for (auto it = t.options.begin(); it != t.options.end(); ++it) {
        if (it->rfind(window_option, 0) != 0)
            continue;
        const std::string value = it->substr(window_option.size());
        char *end = nullptr;
        const long n = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end || n < 1 || n > 31)
            m.bad = "--window takes a number from 1 to 31";
        m.window = int(n);
        t.options.erase(it);
        break;
    }
    return m;
}

void apply(const Mode &m)
{
    if (m.seven_bit)
        settings.parity = parity_space;
    if (m.stream)
        settings.kstream = kstream_on;
    kermit_window = m.window;
}

// The engine tells a failure to start only when it has a dialog to tell it in, as the transfer
// dialogs do; Finish, which the menu starts without one, has none.
constexpr Window told_as_in_a_dialog = 1;

int run(Transfer &t, Protocol protocol, const Mode &m, Window owner, const char *local, const char *remote,
        bool typed)
{
    if (!m.bad.empty())
        return usage_error(t, m.bad.c_str());
    const int command = m.base | (m.finish ? kermit_then_finish : 0);
    return run_session(t, protocol, [&](transfer::Line &line, transfer::Report &report) {
        apply(m);
        return kermit::run_kermit(line, report, owner, command, local, remote, typed);
    });
}

}  // namespace

int kermit_main(Transfer &t)
{
    if (t.direction == "finish") {
        if (!t.operands.empty())
            return usage_error(t, "finish takes no operands");
        const Mode m = take_mode(t, kermit_finish, kermit_finish);
        return run(t, Protocol::kermit, m, no_window, nullptr, nullptr, false);
    }
    if (t.direction == "get") {
        const Mode m = take_mode(t, kermit_get_text, kermit_get_binary);
        if (t.operands.empty() || t.operands.size() > 2)
            return usage_error(t, "get NAME [DIR]");
        const std::string name = t.operands[0];
        const std::string dir = t.operands.size() > 1 ? t.operands[1] : "";
        return run(t, Protocol::kermit_get, m, told_as_in_a_dialog, dir.c_str(), name.c_str(), false);
    }
    if (t.sending) {
        const Mode m = take_mode(t, kermit_send_text, kermit_send_binary);
        if (t.operands.empty())
            return usage_error(t, "FILE... or a quoted wildcard to send");
        if (t.operands.size() == 1)
            return run(t, Protocol::kermit, m, told_as_in_a_dialog, nullptr, t.operands[0].c_str(), true);
        const std::string list = make_list_file(t.operands);
        if (list.empty())
            return usage_error(t, "cannot create a list file");
        const int status = run(t, Protocol::kermit, m, told_as_in_a_dialog, nullptr, list.c_str(), false);
        std::remove(list.c_str());
        return status;
    }
    const Mode m = take_mode(t, kermit_receive_text, kermit_receive_binary);
    std::string dir;
    if (!receive_directory(t, dir))
        return exit_usage;
    return run(t, Protocol::kermit, m, told_as_in_a_dialog, dir.c_str(), nullptr, false);
}
