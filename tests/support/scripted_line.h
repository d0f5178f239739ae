// A scripted far end for the transfer engines: it answers what the engine writes, on a clock of
// its own, so that time-outs pass in no time. Each protocol's far end says what it answers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "transfer/line.h"

namespace transfer_test {

class ScriptedLine : public transfer::Line {
public:
    static constexpr uint32_t pump_ms = 100;     // how far the clock moves while the engine waits

    bool network = false;                        // the line is a TCP connection
    long line_capacity = 921600;                 // bits per second
    bool in_transfer_state = false;              // the engine has put the line into its transfer state

    void write(const uint8_t *bytes, int n) override { heard(bytes, n); }
    int read(uint8_t *into, int n) override
    {
        const int k = std::min(n, int(incoming_.size()));
        std::copy_n(incoming_.begin(), k, into);
        incoming_.erase(0, size_t(k));
        return k;
    }
    void pump() override { clock_ += pump_ms; }
    bool reliable() const override { return network; }
    uint32_t now_ms() const override { return clock_; }
    void flush_input() override { incoming_.clear(); }
    void wait_quarters(int n) override { clock_ += uint32_t(250 * n); }
    long capacity() const override { return line_capacity; }
    void set_transfer_state(bool on) override
    {
        flush_input();                           // as a port's driver does when its state changes
        in_transfer_state = on;
    }
    int pending() const override { return int(incoming_.size()); }

protected:
    // The far end's turn: the engine has written these bytes.
    virtual void heard(const uint8_t *bytes, int n) = 0;
    void say(const std::string &bytes) { incoming_ += bytes; }

private:
    std::string incoming_;
    uint32_t clock_ = 0;
};

}  // namespace transfer_test
