// stdio: — standard input and output as the line, for tools that act as the far end's peer.
#include "platform/posix/devices.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

#include "platform/posix/fd_io.h"

namespace {

// The descriptors are shared with whoever started the tool, so their blocking mode is left
// alone: reads happen only when poll says data is there, writes block until taken.
class StdioDevice : public CommDevice {
public:
    int read(std::span<uint8_t> into) override
    {
        if (lost_)
            return -1;
        pollfd p{0, POLLIN, 0};
        if (into.empty() || ::poll(&p, 1, 0) != 1)
            return 0;
        return lost_on_error(read_available(0, into));
    }
    int write(std::span<const uint8_t> bytes) override
    {
        size_t done = 0;
        while (!lost_ && done < bytes.size()) {
            ssize_t n = ::write(1, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += size_t(n);
            else if (n < 0 && errno == EAGAIN) {
                pollfd p{1, POLLOUT, 0};
                ::poll(&p, 1, 1000);
            } else if (!(n < 0 && errno == EINTR))
                lost_ = true;
        }
        return lost_ && done == 0 ? -1 : int(done);
    }
    bool carrier() const override { return !lost_; }
    void set_dtr(bool) override {}
    void set_rts(bool) override {}
    void set_break(bool) override {}
    bool configure(const LineSettings &) override { return true; }
    void discard_input() override {}
    int poll_fd() const override { return lost_ ? -1 : 0; }

private:
    int lost_on_error(int n)
    {
        if (n < 0)
            lost_ = true;
        return n;
    }
    bool lost_ = false;
};

}  // namespace

std::unique_ptr<CommDevice> open_stdio_device(int &error)
{
    // A reader that went away shows as a lost line, not as a killed program.
    struct sigaction old{};
    if (::sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
    error = 0;
    return std::make_unique<StdioDevice>();
}
