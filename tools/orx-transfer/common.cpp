// orx-transfer's line, console progress, box answers, abort on a signal and exit status.
#include "tools/orx-transfer/common.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/dialog.h"
#include "platform/headless/headless.h"
#include "serial/comm_driver.h"
#include "serial/line_speed.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "transfer/dialog_ids.h"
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

int idle_proc(Window, Msg, uintptr_t, intptr_t) { return 0; }

// One line on standard error that is rewritten as the transfer goes on.
class Progress {
public:
    void text(int id, const std::string &value)
    {
        if (id == id_file_name) {
            finish_line();
            file_ = value;
            std::error_code ec;
            auto size = std::filesystem::file_size(value, ec);
            size_ = ec ? 0 : long(size);
            bytes_ = 0;
            started_ = std::chrono::steady_clock::now();
        } else if (id == id_byte_count) {
            bytes_ = std::atol(value.c_str());
            auto now = std::chrono::steady_clock::now();
            if (now - last_ > std::chrono::milliseconds(200))
                print(now);
        } else if (id == id_message && !value.empty()) {
            finish_line();
            std::fprintf(stderr, "%s\n", value.c_str());
        }
    }
    // Ends the line being rewritten with its latest figures, so that what follows (a message,
    // the next file, the shell's prompt) starts a line of its own.
    void finish_line()
    {
        if (!line_open_)
            return;
        print(std::chrono::steady_clock::now());
        std::fputc('\n', stderr);
        line_open_ = false;
    }
private:
    void print(std::chrono::steady_clock::time_point now)
    {
        last_ = now;
        double seconds = std::chrono::duration<double>(now - started_).count();
        line_open_ = true;
        std::fprintf(stderr, "\r%s: %ld bytes", file_.c_str(), bytes_);
        if (size_ > 0)
            std::fprintf(stderr, " %3ld%%", std::min(100L, bytes_ * 100 / size_));
        std::fprintf(stderr, " %.0f B/s %02d:%02d", seconds > 0 ? bytes_ / seconds : 0.0, int(seconds) / 60,
                     int(seconds) % 60);
        std::fflush(stderr);
    }
    std::string file_;
    bool line_open_ = false;         // a progress line was begun and not ended
    long bytes_ = 0, size_ = 0;
    std::chrono::steady_clock::time_point started_{}, last_{};
};
Progress progress;

bool open_line()
{
    settings = default_settings();
    settings.port = 1;
    settings.flow = 2;
    if (line_options.baud > 0)
        settings.baud = stored_speed(line_options.baud);
    if (!line_options.frame.empty()) {
        const std::string &f = line_options.frame;
        settings.bits = int16_t(f[0] - '0');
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

int run_engine(const Transfer &t, int template_id, Protocol protocol, const std::string &name_field,
               const std::function<int16_t(Window dlg)> &engine)
{
    if (!t.options.empty())
        return usage_error(t, ("unknown option " + t.options.front()).c_str());
    headless::reset();
    // Nothing is replaced unless the user said so.
    headless::set_box_answer(line_options.box_answer >= 0 ? line_options.box_answer : t.overwrite ? id_yes : id_no);
    headless::on_control_text([](Window, int id, const std::string &text) { progress.text(id, text); });
    if (!open_line())
        return exit_failed;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);

    xfer_protocol = protocol;
    xfer_receiving = t.sending ? 0 : 1;
    xfer_aborted = 0;
    Window dlg = create_dialog(template_id, no_window, idle_proc);
    show_window(dlg, Show::normal);
    set_dlg_item_text(dlg, id_file_name, name_field.c_str());
    int16_t result = 0;
    if (xfer_line_prepare()) {
        xfer_watch_carrier = carrier_detect();
        result = engine(dlg);
        xfer_line_restore();
    }
    progress.finish_line();
    for (const auto &box : headless::message_boxes())
        std::fprintf(stderr, "%s%s%s\n", box.title.c_str(), box.title.empty() ? "" : ": ", box.text.c_str());
    close_port();
    return result == 1 ? exit_ok : result == 0 ? exit_failed : exit_aborted;
}
