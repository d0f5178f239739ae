// The line state around a transfer: changing it waits for the output to drain, but not forever.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/comm.h"
#include "serial/port.h"
#include "tests/support/transfer_port.h"
#include "transfer/services.h"

namespace {

TEST(TransferLineState, AStuckLineDoesNotHoldTheRestore)
{
    auto device = std::make_unique<LoopbackDevice>();
    device->accept_limit = 0;                 // a host that stopped reading: nothing drains
    open_transfer_port(std::move(device), Protocol::zmodem, false);
    const uint8_t cancel[10] = {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
    ASSERT_EQ(port_write(cancel, sizeof cancel), 1);
    const auto start = std::chrono::steady_clock::now();
    xfer_line_restore();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    close_port();
}

}  // namespace
