// tcp: devices on 127.0.0.1: bytes both ways, carrier while connected, refused and malformed addresses.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/clock.h"
#include "platform/comm.h"
#include "tests/support/comm_reading.h"
#include "tests/support/loopback_listener.h"

namespace {

struct Listener {
    int fd = -1;
    int port = 0;
    Listener() { fd = listen_on_loopback(port); }
    ~Listener() { close(fd); }
    std::string spec() const { return "tcp:127.0.0.1:" + std::to_string(port); }
};

}  // namespace

TEST(TcpDevice, BytesBothWaysAndCarrierWhileConnected)
{
    Listener server;
    int error = 1;
    auto d = open_comm_device(server.spec(), error);
    ASSERT_TRUE(d) << error;
    int peer = accept(server.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    EXPECT_TRUE(d->carrier());
    uint8_t buf[8] = {};
    EXPECT_EQ(d->read(buf), 0);                   // nothing there yet is not a lost line
    const std::string out("\0\xff" "hello", 7);
    ASSERT_EQ(d->write({reinterpret_cast<const uint8_t *>(out.data()), out.size()}), 7);
    pollfd p{peer, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    ASSERT_EQ(recv(peer, buf, sizeof buf, 0), 7);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 7), out);
    ASSERT_EQ(send(peer, "back", 4, 0), 4);
    EXPECT_EQ(read_for(*d, 4, 2000), "back");
    close(peer);
    read_for(*d, 1, 2000);
    EXPECT_FALSE(d->carrier());
    EXPECT_EQ(d->poll_fd(), -1);                  // a closed connection no longer wakes waits
    EXPECT_EQ(d->write({reinterpret_cast<const uint8_t *>("x"), 1}), -1);   // and writing it raises no SIGPIPE
}

TEST(TcpDevice, AddressesThatLeadNowhere)
{
    int closed_port;
    {
        Listener gone;
        closed_port = gone.port;
    }
    const struct { std::string spec; int error; } rows[] = {
        {"tcp:127.0.0.1:" + std::to_string(closed_port), -5},
        {"tcp:127.0.0.1", -1},
        {"tcp::23", -1},
        {"tcp:127.0.0.1:", -1},
        {"tcp:no.such.host.invalid:23", -1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.spec);
        int error = 0;
        EXPECT_EQ(open_comm_device(r.spec, error), nullptr);
        EXPECT_EQ(error, r.error);
    }
}
