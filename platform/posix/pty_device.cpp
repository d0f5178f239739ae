// pty:COMMAND — the command runs on a pseudo-terminal as the host at the far end of the line.
#include "platform/posix/devices.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/fd_io.h"

namespace {

// How long a fresh child may take to show that its command could not be started.
constexpr int start_grace_ms = 200;
// How long a hung-up child may take to go before it is killed.
constexpr int hangup_grace_ms = 500;

class PtyDevice : public CommDevice {
public:
    PtyDevice(int master, pid_t child) : master_(master), child_(child) {}
    ~PtyDevice() override;

    int read(std::span<uint8_t> into) override { return lost_on_error(read_available(master_, into)); }
    int write(std::span<const uint8_t> bytes) override { return lost_on_error(write_available(master_, bytes)); }
    bool carrier() const override { return !lost_ && running(); }
    void set_dtr(bool on) override
    {
        if (!on)
            hang_up();
    }
    void set_rts(bool) override {}
    void set_break(bool) override {}
    bool configure(const LineSettings &) override { return true; }   // a pty has no line to configure
    void discard_input() override { ::tcflush(master_, TCIFLUSH); }
    int poll_fd() const override { return lost_ ? -1 : master_; }
    // The kernel tells the host's foreground programs (SIGWINCH) when the size changes.
    void set_window_size(int rows, int columns) override
    {
        struct winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ::ioctl(master_, TIOCSWINSZ, &size);
    }

    // Waits up to `ms` for the child to end; true when it has ended (and has been reaped).
    bool wait_for_end(int ms) const;
    int exit_status() const { return status_; }

private:
    int lost_on_error(int n)
    {
        if (n < 0)
            lost_ = true;
        return n;
    }
    bool running() const;
    void hang_up() const
    {
        if (running())
            ::kill(-child_, SIGHUP);    // the child leads its own session and process group
    }

    int master_;
    pid_t child_;
    bool lost_ = false;
    mutable bool ended_ = false;
    mutable int status_ = 0;
};

bool PtyDevice::running() const
{
    if (ended_)
        return false;
    pid_t r = ::waitpid(child_, &status_, WNOHANG);
    if (r == child_ || (r < 0 && errno == ECHILD))
        ended_ = true;
    return !ended_;
}

bool PtyDevice::wait_for_end(int ms) const
{
    for (int waited = 0; running(); waited += 10) {
        if (waited >= ms)
            return false;
        ::poll(nullptr, 0, 10);
    }
    return true;
}

PtyDevice::~PtyDevice()
{
    ::close(master_);
    hang_up();
    if (!wait_for_end(hangup_grace_ms)) {
        ::kill(-child_, SIGKILL);
        ::waitpid(child_, &status_, 0);
    }
}

[[noreturn]] void run_child(const std::string &command)
{
    // The command starts with the signal state of a fresh process, whatever the program set.
    for (int sig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM})
        std::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The far end talks to a VT220.
    ::setenv("TERM", "vt220", 1);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
    ::_exit(127);
}

}  // namespace

std::unique_ptr<CommDevice> open_pty_device(const std::string &command, int &error)
{
    if (command.empty()) {
        error = open_bad_name;
        return nullptr;
    }
    struct termios raw{};
    cfmakeraw(&raw);            // bytes pass both ways unchanged
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    cfsetspeed(&raw, B38400);
    struct winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    int master = -1;
    pid_t child = ::forkpty(&master, nullptr, &raw, &size);
    if (child < 0) {
        error = open_cannot_start;
        return nullptr;
    }
    if (child == 0)
        run_child(command);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    auto device = std::make_unique<PtyDevice>(master, child);
    // sh reports a command it cannot find or run with 127 or 126, at once.
    if (device->wait_for_end(start_grace_ms) && WIFEXITED(device->exit_status())) {
        int code = WEXITSTATUS(device->exit_status());
        if (code == 126 || code == 127) {
            error = open_cannot_start;
            return nullptr;
        }
    }
    error = 0;
    return device;
}
