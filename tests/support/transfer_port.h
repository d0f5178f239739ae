// COM1 opened on a test device in the state a transfer dialog leaves it in.
#pragma once

#include <memory>

#include "platform/comm.h"
#include "platform/headless/headless.h"
#include "serial/comm_driver.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "transfer/services.h"

// The line in its transfer state for `protocol`; the carrier is watched when `watch_carrier` is set.
inline void open_transfer_port(std::unique_ptr<CommDevice> device, Protocol protocol, bool watch_carrier)
{
    headless::reset();
    settings = default_settings();
    settings.port = 1;
    settings.flow = 2;
    comm_provide_device("COM1", std::move(device));
    OpenPort(no_window);
    xfer_protocol = protocol;
    xfer_line_prepare();           // binary line: NUL bytes pass
    xfer_aborted = 0;
    xfer_watch_carrier = watch_carrier;
}
