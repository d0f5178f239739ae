// A fresh emulator for each test: default settings, blank screen, replies and printing recorded.
#pragma once

#include <string>
#include <string_view>
#include <vector>
#include "settings/settings.h"
#include "terminal/parser.h"
#include "terminal/state.h"
#include "tools/orx-screen/host.h"
#include "tools/orx-screen/screen_text.h"

// The emulator lives in globals (settings, terminal_state and the host's recordings), and this
// only wraps them. Building a second one resets what the first one sees, so use one at a time.
struct TestTerminal {
    explicit TestTerminal(int16_t terminal = vt200, int16_t charset = charset_dec)
    {
        // The settings are in place and the old recordings cleared before terminal_init runs, so
        // that it starts from the level the test chose.
        settings = default_settings();
        settings.terminal = terminal;
        settings.charset = charset;
        settings.wrap = 1;
        host::clear();
        terminal_init();
    }
    void feed(std::string_view bytes)
    {
        emulator_feed(reinterpret_cast<const uint8_t *>(bytes.data()), int(bytes.size()));
    }
    std::string row(int r) const { return row_text(r); }
    Cell cell(int r, int c) const { return row_cells(r)[c]; }
    int cursor_row() const { return terminal_state.cursor_row; }
    int cursor_col() const { return terminal_state.cursor_col; }
    std::string replies() const { return host::replies(); }
    std::vector<std::string> printed() const { return host::printed(); }
    // A mutable reference, so tests can also set modes directly.
    TerminalState &state() { return terminal_state; }
};
