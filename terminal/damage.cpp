// Damage of one frame, with the scrolls merged.
#include "terminal/damage.h"

#include <algorithm>

void FrameDamage::rows(int top, int bottom)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, max_rows - 1);
    if (top > bottom)
        return;
    std::fill(changed_.begin() + top, changed_.begin() + bottom + 1, true);
    any_ = true;
}

void FrameDamage::whole_screen()
{
    whole_ = true;
}

void FrameDamage::scrolled(int top, int bottom, int n, bool down)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, max_rows - 1);
    if (n <= 0 || top > bottom)
        return;
    if (move_.n > 0 && (move_.top != top || move_.bottom != bottom || move_.down != down)) {
        rows(move_.top, move_.bottom);
        move_ = {};
    }
    int total = move_.n + n;
    if (total > bottom - top) {
        rows(top, bottom);
        move_ = {};
        return;
    }
    // The changed marks travel with their lines; the lines uncovered are new.
    auto first = changed_.begin() + top, last = changed_.begin() + bottom + 1;
    if (down) {
        std::copy_backward(first, last - n, last);
        std::fill(first, first + n, true);
    } else {
        std::copy(first + n, last, first);
        std::fill(last - n, last, true);
    }
    any_ = true;
    move_ = {top, bottom, total, down};
}

void FrameDamage::clear()
{
    changed_.fill(false);
    move_ = {};
    whole_ = false;
    any_ = false;
}
