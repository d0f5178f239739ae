// stdio: devices: standard input and output as the line, and the end of either.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <string>

#include "platform/comm.h"

namespace {

// Puts pipes in place of fds 0 and 1 for the life of the object.
struct PipedStdio {
    int to_us[2], from_us[2];
    // Initializers run before the constructor's body, so the real descriptors are saved before the
    // pipes replace them.
    int saved_in = dup(0), saved_out = dup(1);
    PipedStdio()
    {
        EXPECT_EQ(pipe(to_us), 0);
        EXPECT_EQ(pipe(from_us), 0);
        dup2(to_us[0], 0);
        dup2(from_us[1], 1);
        // With the originals closed, fds 0 and 1 alone hold these ends, and the test keeps the
        // opposite two.
        close(to_us[0]);
        close(from_us[1]);
    }
    ~PipedStdio()
    {
        dup2(saved_in, 0);
        dup2(saved_out, 1);
        close(saved_in);
        close(saved_out);
        // A test that has closed an end sets it to -1. Closing -1 merely fails, whereas closing
        // the old number again could hit a descriptor that has since reused it.
        close(to_us[1]);
        close(from_us[0]);
    }
};

int read_waiting(CommDevice &d, uint8_t *buf, size_t n)
{
    // The wait is limited to two seconds; if nothing comes, the read returns 0 and the caller's
    // check fails.
    wait_comm_device(d.poll_fd(), true, false, 2000);
    return d.read({buf, n});
}

}  // namespace

TEST(StdioDevice, BytesBothWaysAndTheEndOfInput)
{
    PipedStdio io;
    int error = 1;
    auto d = open_comm_device("stdio:", error);
    ASSERT_TRUE(d);
    EXPECT_EQ(error, 0);
    uint8_t buf[16];
    EXPECT_EQ(d->read(buf), 0);                      // nothing yet, and no blocking
    ASSERT_EQ(write(io.to_us[1], "in\0", 3), 3);
    EXPECT_EQ(read_waiting(*d, buf, sizeof buf), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 3), std::string("in\0", 3));
    ASSERT_EQ(d->write({reinterpret_cast<const uint8_t *>("out"), 3}), 3);
    ASSERT_EQ(read(io.from_us[0], buf, sizeof buf), 3);
    EXPECT_TRUE(d->carrier());
    close(io.to_us[1]);
    io.to_us[1] = -1;
    // Closing the only writing end gives end of file, which must be -1 because 0 already means
    // nothing yet.
    EXPECT_EQ(read_waiting(*d, buf, sizeof buf), -1);
    EXPECT_FALSE(d->carrier());
    // A pipe at its end always polls as ready, so offering it further would make a waiting loop
    // spin.
    EXPECT_EQ(d->poll_fd(), -1);
}

TEST(StdioDevice, AReaderThatWentAwayIsALostLine)
{
    PipedStdio io;
    int error = 0;
    auto d = open_comm_device("stdio:", error);
    ASSERT_TRUE(d);
    // Leaves the output pipe without a reader, where a write raises SIGPIPE, which by default ends
    // the process.
    close(io.from_us[0]);
    io.from_us[0] = -1;
    EXPECT_EQ(d->write({reinterpret_cast<const uint8_t *>("x"), 1}), -1);   // and no SIGPIPE
    EXPECT_FALSE(d->carrier());
}
