// Serial ports through termios, on a socat virtual pair: line settings, bytes both ways, exclusive use, open errors.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/comm.h"
#include "platform/headless/headless.h"
#include "platform/posix/tty_speed.h"
#include "serial/line_speed.h"
#include "serial/port.h"
#include "settings/settings.h"

namespace {

// Two connected terminals, `a` for the program and `b` for the far end.
class VirtualPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access("/usr/bin/socat", X_OK) != 0)
            GTEST_SKIP() << "socat is not installed";
        char pattern[] = "/tmp/orx-tty-XXXXXX";
        dir = mkdtemp(pattern);
        a = dir + "/a";
        b = dir + "/b";
        socat = fork();
        if (socat == 0) {
            std::string pa = "pty,raw,echo=0,link=" + a, pb = "pty,raw,echo=0,link=" + b;
            execl("/usr/bin/socat", "socat", pa.c_str(), pb.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 300 && (access(a.c_str(), F_OK) != 0 || access(b.c_str(), F_OK) != 0); ++i)
            poll(nullptr, 0, 10);
        ASSERT_EQ(access(b.c_str(), F_OK), 0) << "socat made no pair";
        far = open(b.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(far, 0);
        headless::reset();
        settings = default_settings();
        setenv("ORX_COM1", a.c_str(), 1);
    }
    void TearDown() override
    {
        close_port();
        if (far >= 0)
            close(far);
        if (socat > 0) {
            kill(socat, SIGTERM);
            waitpid(socat, nullptr, 0);
        }
        if (!dir.empty())
            rmdir(dir.c_str());
    }
    std::string far_read(size_t want)
    {
        std::string got;
        char buf[512];
        for (uint32_t start = get_tick_count(); got.size() < want && get_tick_count() - start < 3000;) {
            pollfd p{far, POLLIN, 0};
            if (poll(&p, 1, 50) == 1) {
                ssize_t n = read(far, buf, sizeof buf);
                if (n > 0)
                    got.append(buf, size_t(n));
            }
        }
        return got;
    }
    std::string port_read(size_t want)
    {
        std::string got;
        uint8_t buf[512];
        for (uint32_t start = get_tick_count(); got.size() < want && get_tick_count() - start < 3000;) {
            comm_wait(comm_id, 50);
            int n = comm_read(buf, sizeof buf);
            got.append(reinterpret_cast<char *>(buf), size_t(n));
        }
        return got;
    }

    std::string dir, a, b;
    pid_t socat = -1;
    int far = -1;
};

TEST_F(VirtualPair, BytesGoBothWaysAtEachLineSetting)
{
    const struct { long baud; int16_t bits, parity, stop, flow; tcflag_t parity_flags; } rows[] = {
        {300, 7, 2, 0, 0, PARENB},
        {9600, 8, 0, 2, 2, 0},
        {115200, 8, 1, 0, 1, PARENB | PARODD},
        {250000, 8, 4, 0, 2, PARENB | CMSPAR},              // not in the termios table
        {921600, 7, 3, 2, 1, PARENB | CMSPAR | PARODD},      // mark
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.baud);
        settings.baud = stored_speed(r.baud);
        settings.bits = r.bits;
        settings.parity = r.parity;
        settings.stop = r.stop;
        settings.flow = r.flow;
        ASSERT_EQ(OpenPort(no_window), 1);
        // What the kernel holds for the port, seen through a second descriptor.
        int check = open(a.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(check, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(check, &t), 0);
        EXPECT_EQ(tty_speed(check), r.baud);
        // A pty always reports 8 bits without parity, whatever it was given; the rest it keeps.
        EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), r.parity_flags & ~tcflag_t(PARENB));
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, r.stop == 2);
        EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, r.flow == 1);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        close(check);

        ASSERT_EQ(port_str("to the host\r\n"), 1);
        EXPECT_EQ(far_read(13), "to the host\r\n");
        ASSERT_EQ(write(far, "to us\r\n", 7), 7);
        EXPECT_EQ(port_read(7), "to us\r\n");
        close_port();
    }
    EXPECT_TRUE(headless::message_boxes().empty());
}

TEST_F(VirtualPair, AnIdleLineIsNotALostLine)
{
    int error = 0;
    auto d = open_comm_device(a, error);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->configure(LineSettings{}));
    uint8_t buf[16];
    EXPECT_EQ(d->read(buf), 0);
    EXPECT_GE(d->poll_fd(), 0);
}

TEST_F(VirtualPair, APortInUseIsBusyUntilReleased)
{
    int error = 0;
    auto first = open_comm_device(a, error);
    ASSERT_TRUE(first);
    EXPECT_EQ(open_comm_device(a, error), nullptr);
    EXPECT_EQ(error, -2);
    ASSERT_EQ(OpenPort(no_window), 0);
    ASSERT_EQ(headless::message_boxes().size(), 1u);
    EXPECT_EQ(headless::message_boxes()[0].text, "OpenComm error: -2 (OpenPort COM1)");
    // A program that takes no locks, and is not root, cannot open it either.
    char terminal[PATH_MAX];
    ASSERT_NE(realpath(a.c_str(), terminal), nullptr);
    ASSERT_EQ(chmod(terminal, 0666), 0);
    pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        int fd = open(terminal, O_RDWR | O_NOCTTY | O_NONBLOCK);
        _exit(fd >= 0 ? 0 : errno == EBUSY ? 1 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WEXITSTATUS(status) != 100) {
        EXPECT_EQ(WEXITSTATUS(status), 1) << "opened beside us";
    }
    first.reset();
    EXPECT_TRUE(open_comm_device(a, error));
}

TEST_F(VirtualPair, APortTheUserMayNotOpen)
{
    // The pair's terminals belong to root and are not open to others, like a port outside the dialout group.
    pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        int error = 0;
        auto d = open_comm_device(a, error);
        _exit(d ? 101 : -error);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100)
        GTEST_SKIP() << "cannot change user here";
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST(TtyDevice, PathsThatAreNoPort)
{
    char file[] = "/tmp/orx-not-a-tty-XXXXXX";
    int fd = mkstemp(file);
    close(fd);
    const struct { std::string spec; int error; } rows[] = {
        {"/nonexistent/ttyS9", -5},
        {file, -5},
        {"", -1},
        {"modem:/nonexistent/book", -5},
        {"serial:/dev/ttyS0", -1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.spec);
        int error = 0;
        EXPECT_EQ(open_comm_device(r.spec, error), nullptr);
        EXPECT_EQ(error, r.error);
    }
    unlink(file);
}

}  // namespace
