// The transfer line over the open port of the comm driver, with the transfer services around it.
#pragma once

#include <cstdint>

#include "transfer/line.h"

namespace transfer {

class CommLine : public Line {
public:
    void write(const uint8_t *bytes, int n) override;
    int read(uint8_t *into, int n) override;
    void pump() override;
    void keep_alive() override;
    bool reliable() const override;
    int aborted() const override;
    uint32_t now_ms() const override;
    void flush_input() override;
    void wait_quarters(int n) override;
    bool write_failed() const override { return write_failed_; }
    long capacity() const override;
    void set_transfer_state(bool on) override;
    void send_break() override;
    int pending() const override;
    bool hung_up() const override;

private:
    // What the transfer state replaced, in the port and in the settings, to be put back.
    struct Saved {
        uint8_t byte_size = 8, parity = 0, stop_bits = 0;
        int16_t bits = 8, parity_setting = 0, stop_setting = 0;
    };
    bool write_failed_ = false;
    bool saved_ = false;
    Saved saved_state_;
};

}  // namespace transfer
