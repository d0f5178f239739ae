// The packets of a sliding window by sequence number: in flight (sending) or held until they can
// be written in order (receiving).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kermit {

struct WindowSlot {
    bool used = false;           // sent and not yet acknowledged, or received and not yet written
    int len = 0;
    int tries = 0;
    long bytes_end = 0;          // sending: the source bytes taken once this packet was filled
    std::vector<uint8_t> data;
};

class PacketWindow {
public:
    // `size` slots of `field_size` characters; the lowest sequence number is `low`.
    void open(int size, int low, int field_size);
    int size() const { return int(slots_.size()); }
    int low() const { return low_; }
    // How far `seq` is above the lowest number, modulo 64.
    int offset(int seq) const { return (seq - low_ + 64) % 64; }
    bool inside(int seq) const { return offset(seq) < size(); }
    // In the window just passed: a repeat the far end sends because our answer was lost.
    bool behind(int seq) const { return offset(seq) >= 64 - size(); }
    WindowSlot &at(int seq) { return slots_[size_t((first_ + offset(seq)) % size())]; }
    // Empties the lowest slot and moves the window one number up.
    void slide();
private:
    std::vector<WindowSlot> slots_;
    int first_ = 0;
    int low_ = 0;
};

}  // namespace kermit
