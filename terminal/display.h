// The seams between the emulator and its window: the damage of every change of the screen model
// (the window draws it later, from the cells), and the calls out to the shell. Both do nothing
// until the shell sets them.
#pragma once

#include <cstdint>
#include "terminal/state.h"

class TerminalDisplay {
public:
    virtual ~TerminalDisplay() = default;
    // count cells of row were stored from col.
    virtual void text_written(int /*row*/, int /*col*/, int /*count*/) {}
    // The rectangle (inclusive) was blanked with the background.
    virtual void cells_erased(int /*top*/, int /*left*/, int /*bottom*/, int /*right*/) {}
    // Cells from col to the end of the line moved by n, right for an insert, left for a delete.
    virtual void cells_shifted(int /*row*/, int /*col*/, int /*n*/, bool /*right*/) {}
    // Rows top..bottom moved by n whole lines; the uncovered rows are blank.
    virtual void rows_scrolled(int /*top*/, int /*left*/, int /*bottom*/, int /*right*/, int /*n*/, bool /*down*/) {}
    // Rows to repaint from their cells (line size changes, alignment, selective erase).
    virtual void rows_damaged(int /*top*/, int /*bottom*/) {}
    virtual void screen_damaged() {}
    virtual void caret_moved(int /*row*/, int /*col*/) {}
    virtual void caret_shown(bool /*shown*/) {}
    virtual void caret_recreated() {}
    virtual void scrollback_changed(int /*history_count*/) {}
    virtual void bell(bool /*audible*/) {}
};

TerminalDisplay &terminal_display();
void set_terminal_display(TerminalDisplay *display);   // nullptr: back to drawing nothing

// Calls out to the shell that are no named operation of a neighbour.
struct TerminalHooks {
    int main_window = 0;   // owner of the printing layer's messages
    // The raw bytes received, before anything is interpreted (the log file).
    void (*log_received)(const uint8_t *bytes, int n) = nullptr;
    // Hard reset: reload config_file when it opens, reopen the port, set the window title.
    void (*reload_configuration)() = nullptr;
    // Column mode switched: resize the window for 80 or 132 columns.
    void (*fit_columns)(bool cols132) = nullptr;
    // ESC I while B-Plus is enabled: send the identification reply.
    void (*bplus_identify)() = nullptr;
};
extern TerminalHooks terminal_hooks;
