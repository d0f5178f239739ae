// Chooses the device a comm spec names, and the descriptor wait of the driver.
#include "platform/posix/devices.h"
#include "platform/posix/virtual_modem.h"

#include <poll.h>

namespace {
std::string open_failure;
}

void set_open_failure(const std::string &reason) { open_failure = reason; }
const std::string &comm_open_failure() { return open_failure; }

std::unique_ptr<CommDevice> open_comm_device(const std::string &spec, int &error)
{
    open_failure.clear();
    auto after = [&](const char *prefix) { return spec.substr(std::char_traits<char>::length(prefix)); };
    if (spec.starts_with("pty:"))
        return open_pty_device(after("pty:"), error);
    if (spec.starts_with("tcp:"))
        return open_tcp_device(after("tcp:"), error);
    if (spec.starts_with("telnet:"))
        return open_telnet_device(after("telnet:"), false, error);
    if (spec.starts_with("rfc2217:"))
        return open_telnet_device(after("rfc2217:"), true, error);
    if (spec == "stdio:")
        return open_stdio_device(error);
    if (spec.starts_with("modem:"))
        return open_modem_device(after("modem:"), error);
    if (spec == "loop:") {
        error = 0;
        return std::make_unique<LoopbackDevice>();
    }
    if (spec.empty() || spec.find(':') != std::string::npos) {
        error = open_bad_name;        // an unknown kind
        return nullptr;
    }
    return open_tty_device(spec, error);
}

void wait_comm_device(int fd, bool want_read, bool want_write, int ms)
{
    short events = short((want_read ? POLLIN : 0) | (want_write ? POLLOUT : 0));
    pollfd p{fd, events, 0};
    ::poll(&p, fd >= 0 && events ? 1 : 0, ms < 0 ? 0 : ms);
}
