// Emulator throughput against libvterm (with its screen layer) on the same streams: three 8-bit
// ones, a UTF-8 one of mixed scripts, and plain ASCII in UTF-8 mode against 8-bit mode.
#include <sys/resource.h>
#include <vterm.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include "settings/settings.h"
#include "terminal/parser.h"
#include "terminal/state.h"
#include "tools/orx-screen/host.h"

namespace {

// Builds terminal streams, feeds the same bytes in the same chunks to this program's emulator and
// to libvterm, and prints throughput, ratios and memory figures. Every builder starts its own
// generator from one fixed seed, so the streams are identical from run to run. ours() and
// libvterm() do their setup outside the timed part and share best_mb_per_s. ours() works on global
// settings and terminal state, so runs must follow one another, each starting again from the
// defaults.
constexpr size_t stream_size = 4 << 20;
constexpr size_t chunk = 1024;   // what one reception tick reads

// A xorshift generator; its state must not be zero, as shifts and XORs of 0 yield 0 for ever.
struct Rng {
    uint32_t s = 2463534242u;
    uint32_t next() { s ^= s << 13; s ^= s >> 17; s ^= s << 5; return s; }
};

std::string word(Rng &r)
{
    std::string w;
    for (uint32_t n = 2 + r.next() % 8; n; --n) w += char('a' + r.next() % 26);
    return w;
}

// Lines of words ending in CR LF: the screen scrolls all the time.
std::string plain_text()
{
    Rng r;
    std::string s;
    while (s.size() < stream_size) {
        // The limit, 20 to 74, is drawn anew before each word. A line of 73 can still take a word
        // of 9 letters and its blank, so lines reach at most 83 characters and the longest wrap at
        // 80 columns.
        std::string line;
        while (line.size() < 20 + r.next() % 55) line += word(r) + ' ';
        s += line + "\r\n";
    }
    return s;
}

// Short words in changing renditions and colours.
std::string attribute_heavy()
{
    Rng r;
    static const char *const sgr[] = {"\x1b[0m", "\x1b[1m", "\x1b[4m", "\x1b[7m", "\x1b[31m", "\x1b[42m",
                                      "\x1b[1;33;44m", "\x1b[0;36m", "\x1b[22;24m", "\x1b[5;35;40m"};
    std::string s;
    int col = 0;
    while (s.size() < stream_size) {
        s += sgr[r.next() % 10];
        std::string w = word(r) + ' ';
        // Only the word counts, since the escape sequence takes no column. With at most 70 before
        // a word and 10 in it, a row stays within 80 columns.
        col += int(w.size());
        s += w;
        if (col > 70) {
            s += "\r\n";
            col = 0;
        }
    }
    return s;
}

// Full-screen redraws: every row addressed, cleared and rewritten.
std::string full_screen_redraws()
{
    Rng r;
    std::string s;
    char cup[16];
    while (s.size() < stream_size) {
        s += "\x1b[H";
        for (int row = 1; row <= 24; ++row) {
            std::snprintf(cup, sizeof cup, "\x1b[%d;1H", row);
            s += cup;
            std::string line;
            while (line.size() < 78) line += word(r) + ' ';
            s += line.substr(0, 78) + "\x1b[K";
        }
    }
    return s;
}

// UTF-8 text: Latin with accents, Cyrillic and CJK words in changing renditions and colours.
std::string utf8_mixed()
{
    Rng r;
    static const char *const words[] = {"caf\u00e9", "na\u00efve", "\u00fcber", "\u043f\u0440\u0438\u0432\u0435\u0442",
                                        "\u043c\u0438\u0440", "\u65e5\u672c\u8a9e", "\u6f22\u5b57", "\uac00\ub098",
                                        "r\u00e9sum\u00e9", "\u0416\u0443\u043a"};
    static const char *const sgr[] = {"\x1b[0m", "\x1b[1m", "\x1b[31m", "\x1b[38;5;208m", "\x1b[48;2;20;40;60m",
                                      "\x1b[4;92m", "\x1b[39;49m"};
    std::string s;
    int col = 0;
    while (s.size() < stream_size) {
        if (r.next() % 3 == 0) s += sgr[r.next() % 7];
        std::string w = words[r.next() % 10];
        s += w + ' ';
        // A flat 8 stands for each word, because w.size() counts bytes, not columns. Nine words
        // make 72 and end the line; the widest takes 7 columns with its blank, so a row needs 63
        // at most.
        col += 8;
        if (col > 64) {
            s += "\r\n";
            col = 0;
        }
    }
    return s;
}

template <typename Feed>
double best_mb_per_s(const std::string &stream, Feed feed)
{
    double best = 0;
    // The fastest round counts, which discards rounds slowed by other work on the machine. Nothing
    // is reset in between: a later round starts on the screen the previous one left.
    for (int round = 0; round < 3; ++round) {
        auto start = std::chrono::steady_clock::now();
        // Chunks are cut at fixed offsets, so an escape sequence or a UTF-8 character may be split
        // between two calls, and the parser has to carry its state across.
        for (size_t at = 0; at < stream.size(); at += chunk)
            feed(stream.data() + at, std::min(chunk, stream.size() - at));
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, double(stream.size()) / (1 << 20) / seconds);
    }
    return best;
}

double ours(const std::string &stream, bool utf8 = false)
{
    settings = default_settings();
    settings.wrap = 1;
    settings.utf8 = utf8;
    // Colours follow the mode: 1 is what the configuration key calls "cell", 0 is "window". The
    // ASCII comparison therefore varies both settings.
    settings.colours = utf8 ? 1 : 0;
    host::clear();
    terminal_init();
    return best_mb_per_s(stream, [](const char *p, size_t n) {
        emulator_feed(reinterpret_cast<const uint8_t *>(p), int(n));
    });
}

double libvterm(const std::string &stream, bool utf8 = false)
{
    VTerm *vt = vterm_new(24, 80);
    // Comes before the reset, which picks libvterm's default character encoding by this flag.
    vterm_set_utf8(vt, utf8);
    VTermScreen *screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    double mbs = best_mb_per_s(stream, [vt](const char *p, size_t n) { vterm_input_write(vt, p, n); });
    vterm_free(vt);
    return mbs;
}

}  // namespace

int main()
{
    const struct { const char *name; std::string (*make)(); } streams[] = {
        {"plain_scrolling", plain_text},
        {"attributes_colours", attribute_heavy},
        {"cursor_redraws", full_screen_redraws},
    };
    double log_sum = 0;
    for (const auto &s : streams) {
        std::string bytes = s.make();
        double a = ours(bytes), b = libvterm(bytes);
        std::printf("%-20s %5.1f MB  ours %8.1f MB/s  libvterm %8.1f MB/s  ratio %.2f\n", s.name,
                    double(bytes.size()) / (1 << 20), a, b, a / b);
        log_sum += std::log(a / b);
    }
    std::string mixed = utf8_mixed();
    double a = ours(mixed, true), b = libvterm(mixed, true);
    std::printf("%-20s %5.1f MB  ours %8.1f MB/s  libvterm %8.1f MB/s  ratio %.2f\n", "utf8_mixed",
                double(mixed.size()) / (1 << 20), a, b, a / b);
    std::string plain = plain_text();
    double eight_bit = ours(plain), in_utf8 = ours(plain, true);
    std::printf("%-20s %5.1f MB  utf8 %8.1f MB/s  8-bit %8.1f MB/s  ratio %.2f\n", "ascii_utf8_vs_8bit",
                double(plain.size()) / (1 << 20), in_utf8, eight_bit, in_utf8 / eight_bit);
    std::printf("cell_bytes=%zu (character and attributes %zu, colours %zu)\n", sizeof(Cell) + sizeof(CellColours),
                sizeof(Cell), sizeof(CellColours));
    std::printf("utf8_vs_libvterm=%.2f\n", a / b);
    std::printf("ascii_utf8_vs_8bit=%.2f\n", in_utf8 / eight_bit);
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    std::printf("emulator_state_bytes=%zu\n", sizeof(TerminalState));
    std::printf("peak_rss_kb=%ld\n", use.ru_maxrss);
    // The geometric mean of the ratios: 2, 1 and 0.5 have logarithms that add up to 0 and print as
    // 1.00, where a plain average would say 1.17. The divisor is the number of rows in streams and
    // must change with it.
    std::printf("emulator_vs_libvterm=%.2f\n", std::exp(log_sum / 3));
    return 0;
}
