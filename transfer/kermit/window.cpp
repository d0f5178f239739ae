// The slots of a sliding window.
#include "transfer/kermit/window.h"

namespace kermit {

void PacketWindow::open(int size, int low, int field_size)
{
    slots_.resize(size_t(size));
    for (WindowSlot &s : slots_) {
        s.used = false;
        s.tries = 0;
        s.data.resize(size_t(field_size));
    }
    first_ = 0;
    low_ = low;
}

void PacketWindow::slide()
{
    slots_[size_t(first_)].used = false;
    first_ = (first_ + 1) % size();
    low_ = (low_ + 1) % 64;
}

}  // namespace kermit
