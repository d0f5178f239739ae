// orx-screen: feeds a byte stream to the emulator and prints the final screen.
//
// Usage: orx-screen [--cols 80|132] [--rows N] [--terminal vt220|vt100|vt52] [--answerback TEXT]
//                   [--utf8] [--cell-colours] [--chunk N] [--attrs] [--replies] [--cursor] [FILE]
// Reads FILE, or standard input, and prints one UTF-8 line per screen row, trailing blanks
// trimmed. With --attrs each row is followed by "~ SIZE RUNS": SIZE is sw, dw, dh-top or
// dh-bottom, RUNS are "FIRST-LAST:FLAGS" for 1-based columns, FLAGS from B bold, U underline,
// K blink, R reverse, G special graphics, P protected, W wide. --cursor adds "cursor ROW COL"
// (1-based), --replies adds "replies TEXT" with what the terminal sent back, other bytes than printable
// ASCII as \xNN. --utf8 takes the input as UTF-8 text. --cell-colours gives cells their own
// colours and prints each row's as "= FIRST-LAST:FG/BG" runs (rrggbb, "-" for the window's). --chunk feeds it in pieces of N bytes
// (1-1024, 1024 unless given). No configuration file is read: the settings keep their defaults.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include "settings/settings.h"
#include "terminal/controls.h"
#include "terminal/parser.h"
#include "terminal/screen.h"
#include "terminal/state.h"
#include "tools/orx-screen/host.h"
#include "tools/orx-screen/screen_text.h"

namespace {

struct Options {
    int cols = 80, rows = 24, chunk = 1024;
    int16_t terminal = vt200;
    std::string answerback, file;
    bool attrs = false, replies = false, cursor = false, utf8 = false, cell_colours = false;
};

int usage(const char *why)
{
    std::fprintf(stderr, "orx-screen: %s\nusage: orx-screen [--cols 80|132] [--rows 24..48] "
                         "[--terminal vt220|vt100|vt52] [--answerback TEXT] [--attrs] [--replies] "
                         "[--utf8] [--cell-colours] [--chunk 1..1024] [--cursor] [FILE]\n", why);
    return 2;
}

bool parse(int argc, char **argv, Options &o, std::string &error)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--attrs") o.attrs = true;
        else if (a == "--replies") o.replies = true;
        else if (a == "--cursor") o.cursor = true;
        else if (a == "--utf8") o.utf8 = true;
        else if (a == "--cell-colours") o.cell_colours = true;
        else if (a == "--cols" || a == "--rows" || a == "--terminal" || a == "--answerback" ||
                   a == "--chunk") {
            const char *v = value();
            if (!v) { error = a + " needs a value"; return false; }
            std::string s = v;
            if (a == "--cols") {
                if (s != "80" && s != "132") { error = "--cols takes 80 or 132"; return false; }
                o.cols = std::stoi(s);
            } else if (a == "--rows") {
                char *end = nullptr;
                long n = std::strtol(v, &end, 10);
                if (*end || n < standard_rows || n > max_rows) { error = "--rows takes 24 to 48"; return false; }
                o.rows = int(n);
            } else if (a == "--chunk") {
                char *end = nullptr;
                long n = std::strtol(v, &end, 10);
                if (*end || n < 1 || n > 1024) { error = "--chunk takes 1 to 1024"; return false; }
                o.chunk = int(n);
            } else if (a == "--terminal") {
                if (s == "vt220") o.terminal = vt200;
                else if (s == "vt100") o.terminal = vt100;
                else if (s == "vt52") o.terminal = vt52;
                else { error = "--terminal takes vt220, vt100 or vt52"; return false; }
            } else {
                if (s.size() > answerback_len) { error = "--answerback takes at most 32 characters"; return false; }
                o.answerback = s;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option " + a;
            return false;
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            error = "one input file only";
            return false;
        }
    }
    return true;
}

std::string escaped(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    std::string error;
    if (!parse(argc, argv, o, error)) return usage(error.c_str());

    std::string input;
    if (o.file.empty()) {
        input.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream in(o.file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "orx-screen: cannot read %s\n", o.file.c_str());
            return 1;
        }
        input.assign(std::istreambuf_iterator<char>(in), {});
    }

    settings.terminal = o.terminal;
    settings.utf8 = o.utf8;
    settings.colours = o.cell_colours ? 1 : 0;
    std::strcpy(settings.answerback, o.answerback.c_str());
    host::clear();
    terminal_init();
    if (o.rows > standard_rows) screen_maximise(o.rows, o.cols);
    if (o.cols == 132) set_column_mode(132);

    // In pieces of the size the reception loop reads, so sequences cross calls as they do there.
    const auto *bytes = reinterpret_cast<const uint8_t *>(input.data());
    const auto chunk = size_t(o.chunk);
    for (size_t at = 0; at < input.size(); at += chunk)
        emulator_feed(bytes + at, int(std::min(chunk, input.size() - at)));

    for (int r = 0; r < terminal_state.screen_rows; ++r) {
        std::printf("%s\n", row_text(r).c_str());
        if (o.attrs) std::printf("~ %s\n", row_attributes(r).c_str());
        if (o.cell_colours) std::printf("%s\n", row_colours(r).c_str());
    }
    if (o.cursor) std::printf("cursor %d %d\n", terminal_state.cursor_row + 1, terminal_state.cursor_col + 1);
    if (o.replies) std::printf("replies %s\n", escaped(host::replies()).c_str());
    return 0;
}
