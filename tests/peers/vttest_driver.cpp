// Runs vttest on a pseudo-terminal (in the tty modes of a login, as vttest expects) with our emulator as its terminal, following a small script:
//   keys TEXT    send TEXT (\r, \e, \\ and \xNN escapes)
//   wait TEXT    read until the screen shows TEXT and the line has been quiet for a moment
//   answerback TEXT   the answerback the terminal sends for ENQ (caret notation)
//   snap NAME    write the screen, one row per line, trailing blanks trimmed, to OUTDIR/NAME.txt
// Usage: vttest_driver SCRIPT OUTDIR. Exit 0 when every wait was met, 1 otherwise.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include "platform/comm.h"
#include "settings/settings.h"
#include "terminal/parser.h"
#include "terminal/state.h"
#include "tools/orx-screen/host.h"
#include "tools/orx-screen/screen_text.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto wait_limit = std::chrono::seconds(10);
constexpr auto quiet_time = std::chrono::milliseconds(300);   // vttest draws a screen in one burst

std::string unescape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        if (c == 'r') out += '\r';
        else if (c == 'n') out += '\n';
        else if (c == 'e') out += '\x1b';
        else if (c == 'x' && i + 2 < s.size() + 1) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else out += c;
    }
    return out;
}

std::string screen()
{
    std::string all;
    for (int r = 0; r < terminal_state.screen_rows; ++r) all += row_text(r) + "\n";
    return all;
}

// Moves what the host sent into the emulator and its replies back to the host.
bool pump(CommDevice &line)
{
    uint8_t buffer[1024];
    int n = line.read(buffer);
    if (n > 0) emulator_feed(buffer, n);
    if (!host::replies().empty()) {
        const std::string &r = host::replies();
        line.write({reinterpret_cast<const uint8_t *>(r.data()), r.size()});
        host::replies().clear();
    }
    return n > 0;
}

// The answer to the last keys must have begun before an old screen can satisfy the wait.
bool wait_for(CommDevice &line, const std::string &text)
{
    auto start = Clock::now(), last_data = start;
    bool answered = false;
    while (Clock::now() - start < wait_limit) {
        if (pump(line)) {
            last_data = Clock::now();
            answered = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (answered && Clock::now() - last_data > quiet_time && screen().find(text) != std::string::npos)
            return true;
    }
    std::cerr << "vttest_driver: gave up waiting for \"" << text << "\"; the screen was:\n" << screen();
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: vttest_driver SCRIPT OUTDIR\n";
        return 2;
    }
    std::ifstream script(argv[1]);
    if (!script) {
        std::cerr << "vttest_driver: cannot read " << argv[1] << "\n";
        return 2;
    }
    settings = default_settings();
    settings.wrap = 1;
    host::clear();
    terminal_init();
    int error = 0;
    std::unique_ptr<CommDevice> line = open_comm_device("pty:stty sane; exec vttest 24x80", error);
    if (!line) {
        std::cerr << "vttest_driver: cannot start vttest (" << error << ")\n";
        return 2;
    }
    std::string command;
    int failures = 0;
    while (std::getline(script, command)) {
        if (command.empty() || command[0] == '#') continue;
        std::string verb = command.substr(0, command.find(' '));
        std::string arg = command.size() > verb.size() ? command.substr(verb.size() + 1) : "";
        if (verb == "keys") {
            std::string bytes = unescape(arg);
            line->write({reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()});
        } else if (verb == "wait") {
            if (!wait_for(*line, arg)) {
                ++failures;
                break;
            }
        } else if (verb == "answerback") {
            std::snprintf(settings.answerback, sizeof settings.answerback, "%s", arg.c_str());
        } else if (verb == "snap") {
            std::ofstream(std::string(argv[2]) + "/" + arg + ".txt") << screen();
        } else {
            std::cerr << "vttest_driver: unknown command " << verb << "\n";
            return 2;
        }
    }
    return failures ? 1 : 0;
}
