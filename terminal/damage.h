// What changed on the screen since the last frame: rows to draw again from their cells, and the
// scrolls of the frame merged into at most one move of a region's pixels.
#pragma once

#include <array>
#include <cstddef>
#include "terminal/state.h"

// Rows top..bottom (whole lines) moved by n lines; n == 0 is no move.
struct RegionMove {
    int top = 0, bottom = -1, n = 0;
    bool down = false;
};

class FrameDamage {
public:
    // Rows top..bottom (inclusive) changed; out-of-range rows are ignored.
    void rows(int top, int bottom);
    // The same for one row, which every write of text marks.
    void row(int r)
    {
        if (r < 0 || r >= max_rows)
            return;
        changed_[std::size_t(r)] = true;
        any_ = true;
    }
    void whole_screen();
    // The lines of rows top..bottom moved by n. Moves of the same region and direction add up;
    // another region gives up the pending move, whose rows are then drawn from the cells, and so
    // does a move of the whole region height or more.
    void scrolled(int top, int bottom, int n, bool down);

    bool row_changed(int row) const { return whole_ || changed_[std::size_t(row)]; }
    bool whole() const { return whole_; }
    const RegionMove &move() const { return move_; }
    bool empty() const { return !whole_ && !any_ && move_.n == 0; }
    void clear();

private:
    std::array<bool, max_rows> changed_{};
    RegionMove move_;
    bool whole_ = false;
    bool any_ = false;
};
