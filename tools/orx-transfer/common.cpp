// orx-transfer's options, line, console report, abort on a signal and exit status.
#include "tools/orx-transfer/common.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/console/console.h"
#include "serial/comm_driver.h"
#include "serial/line_speed.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "tools/orx-transfer/console_report.h"
#include "transfer/comm_line.h"
#include "transfer/services.h"

namespace {

struct LineOptions {
    std::string spec = "stdio:";
    long baud = 0;
    std::string frame;         // "8N1", "7E2": data bits, parity, stop bits; empty keeps the defaults
    int box_answer = -1;       // -1: not given; questions are answered No
};
LineOptions line_options;

void on_signal(int) { xfer_aborted = 1; }

bool open_line()
{
    settings = default_settings();
    settings.port = 1;
    settings.flow = flow_none;
    if (line_options.baud > 0)
        settings.baud = stored_speed(line_options.baud);
    if (!line_options.frame.empty()) {
        const std::string &f = line_options.frame;
        settings.bits = int16_t(f[0] - '0');
        // N O E M S in the order of the parity values
        settings.parity = int16_t(std::string("NOEMS").find(char(std::toupper(uint8_t(f[1])))));
        settings.stop = f[2] == '2' ? 2 : 0;
    }
    int error = 0;
    auto device = open_comm_device(line_options.spec, error);
    if (!device) {
        const std::string &why = comm_open_failure();
        std::fprintf(stderr, "orx-transfer: cannot open %s (%d)%s%s\n", line_options.spec.c_str(), error,
                     why.empty() ? "" : ": ", why.c_str());
        return false;
    }
    comm_provide_device("COM1", std::move(device));
    return OpenPort(no_window) == 1;
}

// Message boxes raised outside the report (the port, the services) are shown and answered by it.
void take_message_boxes(ConsoleReport &report)
{
    console::on_message_box([&report](const char *title, const char *text, unsigned style) {
        return report.box(title, text, style);
    });
}

void release_message_boxes() { console::on_message_box({}); }

// Runs `engine` with the line in its transfer state for `protocol`; failed when that state cannot be set.
transfer::Result in_transfer_state(const Transfer &t, Protocol protocol, const std::function<transfer::Result()> &engine)
{
    xfer_protocol = protocol;
    xfer_receiving = t.sending ? 0 : 1;
    xfer_aborted = 0;
    if (!xfer_line_prepare())
        return transfer::Result::failed;
    xfer_watch_carrier = carrier_detect();
    const transfer::Result result = engine();
    xfer_line_restore();
    return result;
}

int exit_status(transfer::Result result)
{
    return result == transfer::Result::ok ? exit_ok : result == transfer::Result::failed ? exit_failed : exit_aborted;
}

}  // namespace

bool parse_common_option(int argc, char **argv, int &i)
{
    std::string a = argv[i++];
    auto value = [&]() -> const char * { return i < argc ? argv[i++] : nullptr; };
    const char *v = nullptr;
    if (a == "--line" || a == "--port") {
        if (!(v = value()))
            return false;
        line_options.spec = v;
    } else if (a == "--baud") {
        if (!(v = value()))
            return false;
        line_options.baud = std::atol(v);
    } else if (a == "--frame") {
        // data bits 5-8, parity N/O/E/M/S (stored as 0 1 2 3 4), stop bits 1 or 2
        if (!(v = value()) || std::strlen(v) != 3 || v[0] < '5' || v[0] > '8' || !std::strchr("NOEMSnoems", v[1])
            || (v[2] != '1' && v[2] != '2'))
            return false;
        line_options.frame = v;
    } else if (a == "--yes") {
        line_options.box_answer = id_yes;
    } else if (a == "--no") {
        line_options.box_answer = id_no;
    } else {
        return false;
    }
    return true;
}

std::string make_list_file(const std::vector<std::string> &names)
{
    for (int n = 0; n < 1000; ++n) {
        std::string list = (std::filesystem::temp_directory_path() / ("FL" + std::to_string(std::random_device()()) + ".TMP")).string();
        if (std::FILE *f = std::fopen(list.c_str(), "wx")) {
            for (const auto &name : names)
                std::fprintf(f, "%s\n", name.c_str());
            std::fclose(f);
            return list;
        }
    }
    return "";
}

bool take_option(Transfer &t, const char *name)
{
    auto it = std::find(t.options.begin(), t.options.end(), name);
    if (it == t.options.end())
        return false;
    t.options.erase(it);
    return true;
}

bool receive_directory(const Transfer &t, std::string &dir)
{
    if (t.operands.size() > 1) {
        usage_error(t, "at most one DIR to receive into");
        return false;
    }
    const char *download_dir = std::getenv("DOWNLOAD_DIR");
    dir = !t.operands.empty() ? t.operands[0] : download_dir ? download_dir : "";
    return true;
}

int usage_error(const Transfer &t, const char *text)
{
    std::fprintf(stderr, "orx-transfer %s %s: %s\n", t.protocol.c_str(), t.sending ? "send" : "receive", text);
    return exit_usage;
}

int run_session(const Transfer &t, Protocol protocol,
                const std::function<transfer::Result(transfer::Line &, transfer::Report &)> &engine)
{
    if (!t.options.empty())
        return usage_error(t, ("unknown option " + t.options.front()).c_str());
    ConsoleProgress progress;
    ConsoleReport report(progress, {line_options.box_answer == id_yes, t.overwrite});
    take_message_boxes(report);
    if (!open_line()) {
        release_message_boxes();
        return exit_failed;
    }
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    const transfer::Result result = in_transfer_state(t, protocol, [&] {
        transfer::CommLine line;
        return engine(line, report);
    });
    progress.finish_line();
    release_message_boxes();
    close_port();
    return exit_status(result);
}
