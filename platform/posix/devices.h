// The kinds of comm device behind open_comm_device, one opener each.
#pragma once

#include <memory>
#include <string>
#include "platform/comm.h"

// Driver codes of open_comm_device.
enum : int { open_bad_name = -1, open_busy = -2, open_no_permission = -3, open_cannot_start = -4,
             open_missing = -5 };

std::unique_ptr<CommDevice> open_tty_device(const std::string &path, int &error);
std::unique_ptr<CommDevice> open_pty_device(const std::string &command, int &error);
std::unique_ptr<CommDevice> open_tcp_device(const std::string &host_port, int &error);
std::unique_ptr<CommDevice> open_stdio_device(int &error);
// telnet:HOST[:PORT] and, with `com_port`, rfc2217:HOST:PORT.
std::unique_ptr<CommDevice> open_telnet_device(const std::string &host_port, bool com_port, int &error);

// Openers say why they failed; open_comm_device clears the text before each open.
void set_open_failure(const std::string &reason);
