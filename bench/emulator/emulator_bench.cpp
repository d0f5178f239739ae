// Emulator throughput against libvterm (with its screen layer) on the same three streams.
#include <sys/resource.h>
#include <vterm.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include "config/settings.h"
#include "terminal/parser.h"
#include "terminal/state.h"

namespace {

constexpr size_t stream_size = 4 << 20;
constexpr size_t chunk = 1024;   // what one reception tick reads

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

template <typename Feed>
double best_mb_per_s(const std::string &stream, Feed feed)
{
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (size_t at = 0; at < stream.size(); at += chunk)
            feed(stream.data() + at, std::min(chunk, stream.size() - at));
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, double(stream.size()) / (1 << 20) / seconds);
    }
    return best;
}

double ours(const std::string &stream)
{
    settings = default_settings();
    settings.wrap = 1;
    terminal_init();
    return best_mb_per_s(stream, [](const char *p, size_t n) {
        emulator_feed(reinterpret_cast<const uint8_t *>(p), int(n));
    });
}

double libvterm(const std::string &stream)
{
    VTerm *vt = vterm_new(24, 80);
    vterm_set_utf8(vt, 0);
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
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    std::printf("emulator_state_bytes=%zu\n", sizeof(TerminalState));
    std::printf("peak_rss_kb=%ld\n", use.ru_maxrss);
    std::printf("emulator_vs_libvterm=%.2f\n", std::exp(log_sum / 3));
    return 0;
}
