// The transfer line over the open port of the comm driver, with the transfer services around it.
#pragma once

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
    bool write_taken(const uint8_t *bytes, int n) override;
    int pending() const override;
};

}  // namespace transfer
