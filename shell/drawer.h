// Live drawing of the emulator's changes into the main window's device context.
#pragma once

#include "platform/gdi.h"
#include "terminal/display.h"

class WindowDrawer : public TerminalDisplay {
public:
    void text_written(int row, int col, int count) override;
    void cells_erased(int top, int left, int bottom, int right) override;
    void cells_shifted(int row, int col, int n, bool right) override;
    void rows_scrolled(int top, int left, int bottom, int right, int n, bool down) override;
    void rows_damaged(int top, int bottom) override;
    void screen_damaged() override;
    void caret_moved(int row, int col) override;
    void caret_shown(bool shown) override;
    void caret_recreated() override;
    void font_selected(FontId font) override;
    void colours_changed() override;
    void scrollback_changed(int history_count) override;
    void bell(bool audible) override;

    // A batch of received bytes: once it scrolls more than once, drawing waits for its end and
    // the screen is repainted from the cells once, instead of moving pixels for every line.
    void begin_batch();
    void end_batch();

private:
    bool drawing() const { return !deferred_; }
    bool in_batch_ = false;
    bool deferred_ = false;
    int batch_scrolls_ = 0;
};

WindowDrawer &window_drawer();

// Geometry of the cursor line's font: cell width, cell height and the row height.
struct RowGeometry { int w, h, hs; };
RowGeometry row_geometry();
// The fill colour of the screen: the background, or the text colour on an inverse screen.
Colour screen_background();
