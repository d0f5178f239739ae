// tcp:HOST:PORT — a raw TCP connection, e.g. to a serial server; carrier while connected.
#include "platform/posix/devices.h"

#include <sys/socket.h>
#include <unistd.h>

#include "platform/posix/fd_io.h"
#include "platform/posix/net_connect.h"

namespace {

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

}  // namespace

std::unique_ptr<CommDevice> open_tcp_device(const std::string &host_port, int &error)
{
    std::string reason;
    int fd = connect_tcp(host_port, "", error, reason);
    if (fd < 0) {
        set_open_failure(reason);
        return nullptr;
    }
    return std::make_unique<TcpDevice>(fd);
}
