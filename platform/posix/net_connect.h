// TCP connections for the network comm devices: address parsing and a connect with a time-out.
#pragma once

#include <string>

// Connects to `host_port` ("HOST:PORT", "[V6]:PORT"; a missing port is `default_port` when that
// is not empty). Returns the non-blocking socket, or -1 with `error` set to a driver code of
// open_comm_device and `reason` saying what went wrong.
int connect_tcp(const std::string &host_port, const std::string &default_port, int &error, std::string &reason);
