// A serial port (or USB adapter, or one end of a virtual pair) through termios and modem-line ioctls.
#include "platform/posix/devices.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/fd_io.h"
#include "platform/posix/tty_speed.h"

namespace {

struct SpeedCode { long baud; speed_t code; };
constexpr SpeedCode speed_table[] = {
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300},
    {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
    {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

bool table_speed(long baud, speed_t &code)
{
    for (const auto &s : speed_table)
        if (s.baud == baud) {
            code = s.code;
            return true;
        }
    return false;
}

tcflag_t size_flag(int bits)
{
    switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

tcflag_t parity_flags(int parity)
{
    switch (parity) {
    case 1: return PARENB | PARODD;
    case 2: return PARENB;
    case 3: return PARENB | CMSPAR | PARODD;   // mark
    case 4: return PARENB | CMSPAR;            // space
    default: return 0;
    }
}

class TtyDevice : public CommDevice {
public:
    explicit TtyDevice(int fd) : fd_(fd) {}
    ~TtyDevice() override
    {
        ::ioctl(fd_, TIOCNXCL);    // the next program may open the port
        ::close(fd_);              // HUPCL drops DTR as the port closes
    }

    int read(std::span<uint8_t> into) override { return lost_on_error(read_available(fd_, into)); }
    int write(std::span<const uint8_t> bytes) override { return lost_on_error(write_available(fd_, bytes)); }
    bool carrier() const override
    {
        int lines = 0;
        return !lost_ && ::ioctl(fd_, TIOCMGET, &lines) == 0 && (lines & TIOCM_CD);
    }
    void set_dtr(bool on) override { modem_line(TIOCM_DTR, on); }
    void set_rts(bool on) override { modem_line(TIOCM_RTS, on); }
    void set_break(bool on) override { ::ioctl(fd_, on ? TIOCSBRK : TIOCCBRK); }
    bool configure(const LineSettings &line) override;
    void discard_input() override { ::tcflush(fd_, TCIFLUSH); }
    int poll_fd() const override { return lost_ ? -1 : fd_; }
    bool is_serial_port() const override { return true; }

private:
    int lost_on_error(int n)
    {
        if (n < 0)
            lost_ = true;
        return n;
    }
    void modem_line(int bit, bool on) { ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit); }

    int fd_;
    bool lost_ = false;
};

bool TtyDevice::configure(const LineSettings &line)
{
    struct termios t{};
    if (::tcgetattr(fd_, &t) != 0)
        return false;
    // Raw 8-bit line: flow control, NUL and XON/XOFF handling belong to the comm driver.
    t.c_iflag = IGNBRK;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag = CREAD | CLOCAL | HUPCL | size_flag(line.bits) | parity_flags(line.parity)
              | (line.stop == 0 ? 0 : CSTOPB) | (line.rts_cts ? CRTSCTS : 0);
    t.c_cc[VMIN] = 1;     // with O_NONBLOCK an empty line reads EAGAIN, a hung-up one 0
    t.c_cc[VTIME] = 0;
    speed_t code;
    bool in_table = table_speed(line.baud, code);
    if (in_table) {
        ::cfsetispeed(&t, code);
        ::cfsetospeed(&t, code);
    }
    if (::tcsetattr(fd_, TCSANOW, &t) != 0)
        return false;
    return in_table || set_tty_speed(fd_, line.baud);
}

int open_error(int err)
{
    switch (err) {
    case EBUSY: case EWOULDBLOCK: return open_busy;
    case EACCES: case EPERM: case EROFS: return open_no_permission;
    default: return open_missing;
    }
}

}  // namespace

std::unique_ptr<CommDevice> open_tty_device(const std::string &path, int &error)
{
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = open_error(errno);
        return nullptr;
    }
    struct termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        ::close(fd);
        error = open_missing;             // not a terminal device
        return nullptr;
    }
    // Two programs must never share a port: the tty's own exclusive mode, and a lock that
    // holds against other users of flock (including root, whom TIOCEXCL does not stop).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        int err = errno;
        ::close(fd);
        error = (err == EWOULDBLOCK) ? open_busy : open_error(err);
        return nullptr;
    }
    // DTR is raised while the port is open.
    int dtr = TIOCM_DTR;
    ::ioctl(fd, TIOCMBIS, &dtr);
    error = 0;
    return std::make_unique<TtyDevice>(fd);
}
