// The main window's drawing of the emulator's damage: every frame is drawn from the cells.
#pragma once

#include "platform/gdi.h"
#include "terminal/damage.h"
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
    void scrollback_changed(int history_count) override;
    void bell(bool audible) override;

    // Received bytes: their damage waits for a frame. Outside a batch, and with smooth scroll
    // (which shows every line's move), each change is drawn at once.
    void begin_batch();
    // Ends the batch; its frame is drawn when `now` or a display refresh has passed since the
    // last one, else it waits for the next batch or frame().
    void end_batch(bool now);
    // Draws what changed since the last frame, if anything.
    void frame();

private:
    void changed();
    void smooth_scroll(int top, int bottom, int n, bool down);

    FrameDamage damage_;
    bool in_batch_ = false;
    bool caret_moved_ = false;
    bool scrollback_moved_ = false;
    int history_count_ = 0;
    uint32_t last_frame_ = 0;
};

WindowDrawer &window_drawer();

// Geometry of the cursor line's font: cell width, cell height and the row height.
struct RowGeometry { int w, h, hs; };
RowGeometry row_geometry();
// The fill colour of the screen: the background, or the text colour on an inverse screen.
Colour screen_background();
