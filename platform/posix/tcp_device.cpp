// tcp:HOST:PORT — a raw TCP connection, e.g. to a serial server; carrier while connected.
#include "platform/posix/devices.h"

#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/posix/fd_io.h"

namespace {

constexpr int connect_timeout_ms = 5000;

class TcpDevice : public CommDevice {
public:
    explicit TcpDevice(int fd) : fd_(fd) {}
    ~TcpDevice() override { ::close(fd_); }

    int read(std::span<uint8_t> into) override { return lost_on_error(read_available(fd_, into)); }
    int write(std::span<const uint8_t> bytes) override
    {
        return lost_ ? -1 : lost_on_error(write_available(fd_, bytes, true));   // no half-open line
    }
    bool carrier() const override { return !lost_; }
    void set_dtr(bool on) override
    {
        if (!on && !lost_) {          // dropping DTR ends the connection, as a modem hangs up
            ::shutdown(fd_, SHUT_RDWR);
            lost_ = true;
        }
    }
    void set_rts(bool) override {}
    void set_break(bool) override {}
    bool configure(const LineSettings &) override { return true; }
    void discard_input() override
    {
        uint8_t scrap[4096];
        for (int i = 0; i < 64 && read_available(fd_, scrap) > 0; ++i) {}
    }
    int poll_fd() const override { return lost_ ? -1 : fd_; }
    bool is_network() const override { return true; }

private:
    int lost_on_error(int n)
    {
        if (n < 0)
            lost_ = true;
        return n;
    }
    int fd_;
    bool lost_ = false;
};

// Connects without blocking for longer than the time-out; the socket, or -1.
int connect_bounded(const addrinfo &a)
{
    int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
    if (fd < 0)
        return -1;
    if (::connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            ::close(fd);
            return -1;
        }
        pollfd p{fd, POLLOUT, 0};
        int soerr = 0;
        socklen_t len = sizeof soerr;
        if (::poll(&p, 1, connect_timeout_ms) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) != 0
            || soerr != 0) {
            ::close(fd);
            return -1;
        }
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);   // keystrokes go out at once
    return fd;
}

}  // namespace

std::unique_ptr<CommDevice> open_tcp_device(const std::string &host_port, int &error)
{
    auto colon = host_port.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == host_port.size()) {
        error = open_bad_name;
        return nullptr;
    }
    std::string host = host_port.substr(0, colon), port = host_port.substr(colon + 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);        // [::1]:23
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
        error = open_bad_name;
        return nullptr;
    }
    int fd = -1;
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next)
        fd = connect_bounded(*a);
    ::freeaddrinfo(found);
    if (fd < 0) {
        error = open_missing;
        return nullptr;
    }
    error = 0;
    return std::make_unique<TcpDevice>(fd);
}
