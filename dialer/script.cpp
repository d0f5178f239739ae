// The script interpreter: one line at a time, its waits dispatching messages and showing what
// the host sends, failures by severity.
#include "dialer/script.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialer/dialer.h"
#include "dialer/script_text.h"
#include "dialer/state.h"
#include "platform/clock.h"
#include "runtime/log_file.h"
#include "runtime/wait.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "terminal/parser.h"
#include "transfer/kermit/kermit.h"
#include "transfer/services.h"
#include "transfer/xymodem/xymodem.h"

namespace {

// Runs a script file against the modem line. run_script reads a line, splits it into a command
// word and the rest, and execute finds the word in command_rows and calls its handler. The
// handlers share one Script, through which they report errors, end the run or move the file
// position for a jump. Commands that wait do so in short polling loops that check for Esc and,
// when looking for text, pass received bytes to the emulator.
constexpr int vk_escape = 0x1B;

// State of one run. `error` is set under severity 2 and tested by if_err_goto; jumps and
// successful dial, transfer or capture commands clear it. `ended` takes effect once the current
// command returns.
struct Script {
    Window main = no_window;
    std::FILE *file = nullptr;
    int severity = 1;            // 1 abort, 2 continue
    bool error = false;
    bool ended = false;
};

void warn(const char *text)
{
    message_box(active_window(), text, "ORX", mb_icon_exclamation);
}

// Under severity 1 the user sees the text and the script ends; under severity 2 the text is
// dropped and just the flag remains for if_err_goto.
void fail(Script &s, const char *text)
{
    if (s.severity == 1) {
        warn(text);
        s.ended = true;
    } else {
        s.error = true;
    }
}

void fail_with(Script &s, const char *format, const std::string &arg)
{
    char text[128];
    // The format must hold exactly one %s; a message longer than 127 characters is cut.
    std::snprintf(text, sizeof text, format, arg.c_str());
    fail(s, text);
}

void aborted(Script &s)
{
    warn("Script Aborted!");
    s.ended = true;
}

// One waiting message: Esc for the main window reports true; other messages are dispatched.
bool escape_pressed(Script &s)
{
    Message m;
    if (!peek_message(m))
        return false;
    // Other keys pressed in the main window are swallowed here, so typing does not get through to
    // it while a script waits.
    if (m.type == Msg::key_down && m.window == s.main)
        return m.wparam == vk_escape;
    dispatch_message(m);
    return false;
}

// Everything that has arrived goes to the emulator, so the user sees it.
template <typename Each>
void take_received(Each each)
{
    uint8_t buffer[256];
    int n;
    // Reads until the queue is empty, and the callback cannot stop it. A whole block reaches the
    // emulator before its bytes are offered one by one.
    while ((n = comm_read(buffer, sizeof buffer)) > 0) {
        emulator_feed(buffer, n);
        for (int i = 0; i < n; ++i)
            each(buffer[i]);
    }
}

enum class WaitResult { matched, timed_out, aborted };

WaitResult wait_for_text(Script &s, const std::string &text, int seconds)
{
    // Waits for `text` in any mix of upper and lower case, so "login:" is also found in "Login:".
    // `match` holds the characters agreed on so far and survives between reads, so a text split
    // over several blocks is still found.
    uint32_t deadline = get_tick_count() + uint32_t(seconds) * 1000;
    std::string match;
    bool matched = false, timed_out = false;
    for (;;) {
        if (escape_pressed(s))
            return WaitResult::aborted;
        take_received([&](uint8_t c) {
            // Once decided, the remaining bytes are still shown but not compared; a following wait
            // starts with newly received ones.
            if (matched || timed_out)
                return;
            match += char(c);
            size_t n = match.size();
            bool same = true;
            for (size_t i = 0; i < n && same; ++i)
                same = std::tolower(uint8_t(match[i])) == std::tolower(uint8_t(text[i]));
            if (!same) {
                match.clear();   // the mismatching character is not tried as a new beginning
                // Without this test, bytes later in the same batch could still match after the
                // time has run out.
                timed_out = int32_t(deadline - get_tick_count()) <= 0;
            } else if (n == text.size()) {
                matched = true;
            }
        });
        if (matched)
            return WaitResult::matched;
        if (timed_out || int32_t(deadline - get_tick_count()) <= 0)
            return WaitResult::timed_out;
        wait_for_activity(50);
    }
}

// Sends a text in caret notation without pacing.
void send_unpaced(const std::string &text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '^') {
            put_port(uint8_t(text[i]));
            continue;
        }
        if (i + 1 >= text.size())
            break;
        // "^M" or "^m" sends 13, as 'M' is 77 and 77 - 64 = 13. A caret before a character outside
        // '@' to '_', or at the end of the text, sends nothing.
        char c = char(std::toupper(uint8_t(text[++i])));
        if (c >= '@' && c <= '_')
            put_port(uint8_t(c - 64));
    }
}

void do_sync(Script &s, const std::string &rest)
{
    int seconds = number_before(rest, rest.size(), 5);
    uint32_t quiet_since = get_tick_count();
    // Every arrival restarts the count, so the command ends after an unbroken quiet period. A host
    // that keeps sending holds it here until Esc is pressed.
    while (get_tick_count() - quiet_since < uint32_t(seconds) * 1000) {
        if (escape_pressed(s)) {
            aborted(s);
            return;
        }
        bool any = false;
        take_received([&](uint8_t) { any = true; });
        if (any)
            quiet_since = get_tick_count();
        wait_for_activity(100);
    }
}

void do_wait(Script &s, const std::string &rest)
{
    bool quoted;
    size_t quote = rest.find('"');
    std::string text = quoted_text(rest, quoted);
    int seconds = number_before(rest, quote, 10);
    if (!quoted) {
        // Without a quoted text this is a plain pause in steps of 250 ms: 10 seconds make 40
        // steps.
        pump_wait(int16_t(seconds * 4));
        return;
    }
    WaitResult r = wait_for_text(s, text, seconds);
    if (r == WaitResult::aborted)
        aborted(s);
    else if (r == WaitResult::timed_out)
        fail_with(s, "'Wait' Timeout on '%s'", text);
}

void do_loop(Script &s, const std::string &rest)
{
    bool quoted1, quoted2;
    size_t first = rest.find('"'), after_first;
    // `after_first` marks where the first text ended, so that the search for the second one does
    // not find the first one's quotes.
    std::string send = quoted_text(rest, quoted1, 0, &after_first);
    size_t second = rest.find('"', after_first);
    std::string expect = quoted_text(rest, quoted2, after_first);
    // With no text to expect the command does nothing: it sends nothing and reports no failure.
    if (!quoted2 || expect.empty())
        return;
    int count = number_before(rest, first, 10);
    // The substring starts at after_first, so the quote's position is shifted to match: a quote at
    // 12 with after_first 8 becomes 4.
    int seconds = number_before(rest.substr(after_first), second - after_first, 10);
    // The text is sent again after each time-out, so 3 rounds of 10 seconds take about 30 seconds
    // before the failure is reported.
    for (int i = 0; i < count; ++i) {
        send_unpaced(send);
        put_port('\r');
        WaitResult r = wait_for_text(s, expect, seconds);
        if (r == WaitResult::matched)
            return;
        if (r == WaitResult::aborted) {
            aborted(s);
            return;
        }
    }
    fail_with(s, "'Loop' Timeout on '%s'", expect);
}

void do_sleepuntil(Script &s, const std::string &rest)
{
    size_t digit = rest.find_first_of("0123456789");
    std::string arg = digit == std::string::npos ? std::string() : rest.substr(digit);
    // Everything from the first digit on must be exactly hh:mm: "07:30" passes, "7:30" has four
    // characters and fails.
    if (arg.size() != 5) {
        fail(s, "Invalid Data Format (sleep)");
        return;
    }
    auto is_digit = [&](int i) { return std::isdigit(uint8_t(arg[size_t(i)])) != 0; };
    if (!is_digit(0) || !is_digit(1) || arg[2] != ':' || !is_digit(3) || !is_digit(4)) {
        fail(s, "Invalid Data Format (sleepuntil)");
        return;
    }
    int hour = (arg[0] - '0') * 10 + (arg[1] - '0'), minute = (arg[3] - '0') * 10 + (arg[4] - '0');
    if (hour > 23 || minute > 59) {
        fail(s, "Invalid Time (sleep)");
        return;
    }
    for (;;) {
        TimeOfDay now = time_of_day();
        // Tests for the same hour and minute, not for a later time: a time already past today is
        // met tomorrow, and the current minute returns at once. Checking about every 250 ms keeps
        // the minute from slipping by.
        if (now.hour == hour && now.minute == minute)
            return;
        uint32_t step_end = get_tick_count() + 250;
        while (int32_t(step_end - get_tick_count()) > 0) {
            if (escape_pressed(s))
                return;      // Esc ends the sleep; the script goes on
            wait_for_activity(int(step_end - get_tick_count()));
        }
    }
}

// Waits for the modem's first answer byte; false when the user pressed Esc.
enum class Answer { arrived, quiet, escape };
Answer wait_modem_answer(Script &s)
{
    uint32_t deadline = get_tick_count() + uint32_t(settings.dialwait) * 1000;
    while (int32_t(deadline - get_tick_count()) > 0) {
        if (escape_pressed(s))
            return Answer::escape;
        // The byte stays in the queue; do_dial reads it.
        if (comm_pending() > 0)
            return Answer::arrived;
        wait_for_activity(50);
    }
    return Answer::quiet;
}

void discard_received()
{
    flush_comm(comm_id, CommQueue::receive);
}

void do_dial(Script &s, const std::string &rest)
{
    bool quoted;
    std::string number = quoted_text(rest, quoted);
    if (number.empty())
        return;
    modem_connected = false;
    // Echo off, result codes on and numeric. The tests on single digits below rely on this, so a
    // configured init string has to bring about the same.
    send_paced(settings.init[0] ? settings.init : "ATE0Q0V0^M");
    pump_wait(4);
    discard_received();
    // Here a colon does not end the number; it is skipped like other characters that cannot be
    // dialled.
    std::string digits = dialable_number(number, false);
    for (int attempt = 0; attempt < settings.dialmax; ++attempt) {
        if (settings.dialprefix[0])
            send_paced(settings.dialprefix);
        else
            port_str("ATD");
        pump_wait(2);
        for (char c : digits)
            put_port(uint8_t(c));
        if (settings.dialsuffix[0])
            send_paced(settings.dialsuffix);
        else
            put_port('\r');
        pump_wait(4);
        // Drops what arrived during sending, so that the next byte is the start of the result
        // code.
        discard_received();
        Answer a = wait_modem_answer(s);
        if (a == Answer::escape) {
            s.ended = true;
            return;
        }
        // Carriage returns stop a modem that is still dialling; then the next attempt begins.
        if (a == Answer::quiet) {
            port_str("\r\r\r\r\r");
            pump_wait(4);
            discard_received();
            continue;
        }
        // The first character decides. Two-digit codes such as 10 or 22 begin with 1 or 2 and so
        // pass as connections; the second read takes the other digit or the carriage return.
        uint8_t answer[2] = {0, 0};
        comm_read(answer, 1);
        comm_read(answer + 1, 1);
        // These codes fail at once, while 7 goes on to the next attempt without a pause. The
        // dialler dialog differs: it retries on 3 and 4 as well.
        if (answer[0] == '3' || answer[0] == '4' || answer[0] == '6') {
            fail(s, "Dial Failed!");
            return;
        }
        if (answer[0] == '7')
            continue;
        modem_connected = true;
        s.error = false;
        pump_wait(8);
        return;
    }
    // Reached when the attempts are used up, or straight away when dialmax is 0.
    fail(s, "Dialing Abandoned!");
}

void do_hangup(Script &s)
{
    if (settings.hangup == hangup_software) {
        hangup_escape(s.main);
    } else {
        hangup_dtr();
        pump_wait(1);
        // Clears what the modem sent after DTR dropped, so that a later wait does not see it;
        // hangup_escape reads the modem's answers itself.
        discard_received();
    }
    modem_connected = false;
}

// Transfers started by a script stop when a carrier they began with goes away, instead of
// waiting out every time-out on a dead line.
void watch_carrier()
{
    // On a direct cable without a carrier this stores false, and the transfer is not stopped for a
    // missing one.
    xfer_watch_carrier = carrier_detect();
}

void transfer_result(Script &s, int result, const char *failure)
{
    // Transfers return 0 for failure, and a success also clears an error left by an earlier
    // command.
    if (result == 0)
        fail(s, failure);
    else
        s.error = false;
}

// The sixth letter selects the mode: "ksendt" is text, plain "ksend" or "ksendb" is binary.
bool text_mode(const std::string &word) { return word.size() >= 6 && word[5] == 't'; }

void do_ksend(Script &s, const std::string &word, const std::string &rest)
{
    bool quoted;
    std::string spec = quoted_text(rest, quoted);
    xfer_aborted = 0;
    watch_carrier();
    int command = text_mode(word) ? kermit_send_text : kermit_send_binary;
    transfer_result(s, kermit_transfer(no_window, command, nullptr, spec.c_str(), true), "Kermit Upload Unsuccessful!");
}

void do_krecv(Script &s, const std::string &word)
{
    const char *dir = std::getenv("DOWNLOAD_DIR");
    watch_carrier();
    int command = text_mode(word) ? kermit_receive_text : kermit_receive_binary;
    // Without DOWNLOAD_DIR an empty directory is passed, not a null pointer.
    transfer_result(s, kermit_transfer(no_window, command, dir ? dir : "", nullptr, true),
                    "Kermit Download Unsuccessful!");
}

// XMODEM without a dialog: the file must open first (for reading to send, created to receive).
void do_xmodem(Script &s, const std::string &rest, bool sending)
{
    bool quoted;
    std::string name = quoted_text(rest, quoted);
    // Tried first so that a bad name fails before the line is prepared. Opening to receive empties
    // an existing file, even if the transfer fails later.
    std::FILE *f = std::fopen(name.c_str(), sending ? "rb" : "wb");
    if (!f) {
        fail_with(s, "Couldn't Open '%s'", name);
        return;
    }
    std::fclose(f);
    xfer_protocol = Protocol::xmodem;
    xfer_aborted = 0;
    watch_carrier();
    xfer_line_prepare();
    int result = sending ? xmodem_send(no_window, name.c_str(), 128) : xmodem_recv(no_window, name.c_str(), 0);
    // Restored before the result is handled, since a failure may hold the script in a message box.
    xfer_line_restore();
    transfer_result(s, result, sending ? "XMODEM Upload Unsuccessful!" : "XMODEM Download Unsuccessful!");
}

void do_capture(Script &s, const std::string &rest)
{
    std::string arg = label_name(rest);
    if (arg.starts_with("on")) {
        if (log_file_open)
            return;
        std::string name = settings.config_file;
        // The capture file takes the configuration file's name up to its first dot: "HOST.CFG"
        // gives "HOST.LGF".
        if (size_t dot = name.find('.'); dot != std::string::npos)
            name.resize(dot);
        name += ".LGF";
        if (log_open(name.c_str(), false))
            s.error = false;
        else
            fail(s, "Unable to Open Capture File!");
    } else if (arg.starts_with("of") && log_file_open) {
        log_close();
    }
}

// Continues after the label line; a missing label is reported or passed over by severity.
void jump(Script &s, const std::string &rest)
{
    std::string label = label_name(rest);
    // Kept so that, when the label is missing under severity 2, the script goes on with the line
    // after the jump.
    long here = std::ftell(s.file);
    // Searching from the top allows jumps backwards, and the first of two equal labels wins.
    std::rewind(s.file);
    std::string line;
    while (read_script_line(s.file, line)) {
        for (auto &c : line)
            c = char(std::tolower(uint8_t(c)));
        // The whole line must be the label: ":retry" has one character more than "retry" and
        // matches, ":retry2" does not.
        if (line.size() == label.size() + 1 && line[0] == ':' && line.compare(1, std::string::npos, label) == 0)
            return;
    }
    std::fseek(s.file, here, SEEK_SET);
    if (s.severity == 1) {
        char text[128];
        std::snprintf(text, sizeof text, "Label '%s' Not Found", label.c_str());
        warn(text);
        s.ended = true;
    }
}

using Handler = void (*)(Script &, const ScriptLine &);
// One command. `run` is a plain function pointer, so the handlers in the table must be lambdas
// without captures and get their state through Script.
struct CommandRow {
    const char *word;
    bool by_prefix;          // ksend and krecv are known by their first five letters
    Handler run;
};

constexpr CommandRow command_rows[] = {
    {"cr", false, [](Script &, const ScriptLine &) { put_port('\r'); }},
    {"break", false, [](Script &, const ScriptLine &) { comm_break(); }},
    {"sync", false, [](Script &s, const ScriptLine &l) { do_sync(s, l.rest); }},
    {"severity", false, [](Script &s, const ScriptLine &l) {
         std::string arg = label_name(l.rest);
         // Other arguments leave the severity as it was.
         if (arg == "abort")
             s.severity = 1;
         else if (arg == "continue")
             s.severity = 2;
     }},
    {"minimize", false, [](Script &s, const ScriptLine &) { show_window(s.main, Show::minimize); }},
    {"goto", false, [](Script &s, const ScriptLine &l) { s.error = false; jump(s, l.rest); }},
    {"if_err_goto", false, [](Script &s, const ScriptLine &l) {
         if (s.error) {
             // Cleared before the jump, so that the code at the label starts without the old
             // error.
             s.error = false;
             jump(s, l.rest);
         }
     }},
    {"shutdown", false, [](Script &s, const ScriptLine &) { s.ended = true; destroy_window(s.main); }},
    {"sleepuntil", false, [](Script &s, const ScriptLine &l) { do_sleepuntil(s, l.rest); }},
    {"type", false, [](Script &, const ScriptLine &l) { bool q; send_paced(quoted_text(l.rest, q).c_str()); }},
    {"wait", false, [](Script &s, const ScriptLine &l) { do_wait(s, l.rest); }},
    {"loop", false, [](Script &s, const ScriptLine &l) { do_loop(s, l.rest); }},
    {"dial", false, [](Script &s, const ScriptLine &l) { do_dial(s, l.rest); }},
    {"hangup", false, [](Script &s, const ScriptLine &) { do_hangup(s); }},
    {"ksend", true, [](Script &s, const ScriptLine &l) { do_ksend(s, l.word, l.rest); }},
    {"krecv", true, [](Script &s, const ScriptLine &l) { do_krecv(s, l.word); }},
    {"xsend", false, [](Script &s, const ScriptLine &l) { do_xmodem(s, l.rest, true); }},
    {"xrecv", false, [](Script &s, const ScriptLine &l) { do_xmodem(s, l.rest, false); }},
    {"capture", false, [](Script &s, const ScriptLine &l) { do_capture(s, l.rest); }},
};

// Unknown command words are passed over.
void execute(Script &s, const ScriptLine &line)
{
    for (const auto &row : command_rows)
        if (row.by_prefix ? line.word.compare(0, 5, row.word) == 0 : line.word == row.word) {
            row.run(s, line);
            return;
        }
}

}  // namespace

void run_script(Window main, const char *file)
{
    // Handlers dispatch messages while they wait, so the user can ask for another script during a
    // run.
    if (script_running) {
        warn("A Script is Already In Process!");
        return;
    }
    // A missing or empty file name falls back to the login script of the settings.
    const char *name = file && *file ? file : settings.login;
    if (!*name) {
        warn("No Script File Specified!");
        return;
    }
    Script s;
    s.main = main;
    s.file = std::fopen(name, "r");
    if (!s.file) {
        warn("Unable to Open Script File!");
        return;
    }
    // Set after the last early return, so a script that fails to open does not block later ones.
    script_running = true;
    std::string line;
    while (!s.ended) {
        // Checked before each line, so that Esc also stops a goto loop that contains no waiting
        // command.
        if (escape_pressed(s)) {
            aborted(s);
            break;
        }
        if (!read_script_line(s.file, line))
            break;
        ScriptLine cut = split_script_line(line);
        if (!cut.word.empty())
            execute(s, cut);
    }
    // Every way out of the loop leads here, which closes the file and lets the next script start.
    std::fclose(s.file);
    script_running = false;
}
