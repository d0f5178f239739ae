// The line state around a transfer: changing it waits for the output to drain, but not forever.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "config/settings.h"
#include "platform/comm.h"
#include "platform/headless/headless.h"
#include "serial/comm_driver.h"
#include "serial/port.h"
#include "transfer/services.h"

namespace {

TEST(TransferLineState, AStuckLineDoesNotHoldTheRestore)
{
    headless::reset();
    settings = default_settings();
    settings.port = 1;
    auto device = std::make_unique<LoopbackDevice>();
    device->accept_limit = 0;                 // a host that stopped reading: nothing drains
    comm_provide_device("COM1", std::move(device));
    ASSERT_EQ(OpenPort(no_window), 1);
    xfer_protocol = 3;
    ASSERT_TRUE(xfer_line_prepare());
    const uint8_t cancel[10] = {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
    ASSERT_EQ(port_write(cancel, sizeof cancel), 1);
    const auto start = std::chrono::steady_clock::now();
    xfer_line_restore();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    close_port();
}

}  // namespace
