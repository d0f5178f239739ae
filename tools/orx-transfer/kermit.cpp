// orx-transfer kermit: send, receive, get from a server and finish a server, as the Kermit
// dialogs and the Kermit Finish command start them.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/settings.h"
#include "tools/orx-transfer/protocols.h"
#include "transfer/kermit/kermit.h"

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
        settings.parity = 4;
    if (m.stream)
        settings.kstream = kstream_on;
    kermit_window = m.window;
}

int run(Transfer &t, int template_id, Protocol protocol, const std::string &name_field, const Mode &m,
        const char *local, const char *remote, bool typed)
{
    if (!m.bad.empty())
        return usage_error(t, m.bad.c_str());
    const int command = m.base | (m.finish ? kermit_then_finish : 0);
    return run_engine(t, template_id, protocol, name_field, [&](Window dlg) {
        apply(m);
        return int16_t(kermit_transfer(dlg, command, local, remote, typed));
    });
}

}  // namespace

int kermit_main(Transfer &t)
{
    if (t.direction == "finish") {
        if (!t.operands.empty())
            return usage_error(t, "finish takes no operands");
        const Mode m = take_mode(t, kermit_finish, kermit_finish);
        if (!m.bad.empty())
            return usage_error(t, m.bad.c_str());
        return run_engine(t, 210, Protocol::kermit, "", [&](Window) {
            apply(m);
            return int16_t(kermit_transfer(no_window, kermit_finish, nullptr, nullptr, false));
        });
    }
    if (t.direction == "get") {
        const Mode m = take_mode(t, kermit_get_text, kermit_get_binary);
        if (t.operands.empty() || t.operands.size() > 2)
            return usage_error(t, "get NAME [DIR]");
        const std::string name = t.operands[0];
        const std::string dir = t.operands.size() > 1 ? t.operands[1] : "";
        return run(t, 212, Protocol::kermit_get, name, m, dir.c_str(), name.c_str(), false);
    }
    if (t.sending) {
        const Mode m = take_mode(t, kermit_send_text, kermit_send_binary);
        if (t.operands.empty())
            return usage_error(t, "FILE... or a quoted wildcard to send");
        if (t.operands.size() == 1)
            return run(t, 210, Protocol::kermit, t.operands[0], m, nullptr, t.operands[0].c_str(), true);
        const std::string list = make_list_file(t.operands);
        if (list.empty())
            return usage_error(t, "cannot create a list file");
        const int status = run(t, 210, Protocol::kermit, "", m, nullptr, list.c_str(), false);
        std::remove(list.c_str());
        return status;
    }
    const Mode m = take_mode(t, kermit_receive_text, kermit_receive_binary);
    std::string dir;
    if (!receive_directory(t, dir))
        return exit_usage;
    return run(t, 211, Protocol::kermit, dir, m, dir.c_str(), nullptr, false);
}
