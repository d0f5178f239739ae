// libFuzzer target: any byte stream, at any level, charset and geometry, keeps the emulator in range.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include "settings/settings.h"
#include "terminal/controls.h"
#include "terminal/parser.h"
#include "terminal/screen.h"
#include "terminal/state.h"
#include "tools/orx-screen/host.h"

namespace {

void check(bool ok, const char *what)
{
    if (ok) return;
    std::fprintf(stderr, "emulator state out of range: %s\n", what);
    std::abort();
}

void check_state()
{
    const TerminalState &t = terminal_state;
    check(t.screen_rows >= 24 && t.screen_rows <= max_rows, "screen_rows");
    check(t.screen_cols >= 1 && t.screen_cols <= line_cells, "screen_cols");
    check(t.cursor_row >= 0 && t.cursor_row < t.screen_rows, "cursor_row");
    check(t.cursor_col >= 0 && t.cursor_col < t.screen_cols, "cursor_col");
    check(t.top_margin >= 0 && t.top_margin < t.bottom_margin, "top_margin");
    check(t.bottom_margin < t.screen_rows, "bottom_margin");
    check(t.escape_length >= 0 && t.escape_length < escape_size, "escape_length");
    check(t.dcs_length >= 0 && t.dcs_length <= dcs_size, "dcs_length");
    check(t.run_length == 0, "run_length");
    check(t.history_count >= 0 && t.history_count <= history_size, "history_count");
    check(t.udk_total >= 0 && t.udk_total <= udk_total_limit, "udk_total");
    check(t.gl_set < 4 && t.gr_set < 4, "gl_set");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3) return 0;
    // Byte 0: level, charset, 132 columns, display controls, maximised, window changes between
    // chunks; byte 1: maximised rows; byte 2: chunk size in its low bits, then UTF-8 mode and
    // colours per cell.
    uint8_t flags = data[0];
    settings = default_settings();
    settings.terminal = int16_t((flags & 3) % 3);
    settings.charset = int16_t(((flags >> 2) & 3) % 3);
    settings.wrap = 1;
    settings.utf8 = (data[2] & 0x40) != 0;
    settings.colours = (data[2] & 0x80) != 0;
    std::snprintf(settings.answerback, sizeof settings.answerback, "ab^M");
    host::clear();
    terminal_init();
    terminal_state.display_controls = (flags & 0x20) != 0;
    int rows = 24 + data[1] % 25;
    if (flags & 0x40) screen_maximise(rows, 80 + data[1] % 53);
    if (flags & 0x10) set_column_mode(132);
    size_t chunk = 1 + data[2] % 64;
    data += 3;
    size -= 3;
    bool maximised = (flags & 0x40) != 0;
    for (size_t at = 0; at < size; at += chunk) {
        size_t n = size - at < chunk ? size - at : chunk;
        emulator_feed(data + at, int(n));
        check_state();
        if (flags & 0x80) {
            if (maximised) screen_restore();
            else screen_maximise(rows, 100);
            maximised = !maximised;
            check_state();
        }
    }
    return 0;
}
