// telnet: and rfc2217: devices against a scripted server on 127.0.0.1: what the server is told
// through the socket, what reaches the reader, and opens that fail with a reason and in bounded time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "platform/clock.h"
#include "platform/comm.h"
#include "platform/posix/telnet_protocol.h"
#include "tests/support/comm_reading.h"
#include "tests/support/loopback_listener.h"
#include "tests/telnet/scripted_server.h"

using namespace telnet;

namespace {

// A server that keeps to NVT text: no BINARY either way.
const std::string nvt_only = s({IAC, DONT, BINARY, IAC, WONT, BINARY, IAC, DO, SGA, IAC, WILL, SGA, IAC, DONT, TTYPE,
                                IAC, DONT, NAWS});

void write_all(CommDevice &d, const std::string &bytes)
{
    size_t done = 0;
    for (int i = 0; i < 1000 && done < bytes.size(); ++i) {
        int n = d.write({reinterpret_cast<const uint8_t *>(bytes.data()) + done, bytes.size() - done});
        ASSERT_GE(n, 0);
        done += size_t(n);
        if (n == 0)
            wait_comm_device(d.poll_fd(), false, true, 10);
    }
    ASSERT_EQ(done, bytes.size());
}

std::unique_ptr<CommDevice> open_ok(const std::string &spec)
{
    int error = 1;
    auto d = open_comm_device(spec, error);
    EXPECT_TRUE(d) << error << " " << comm_open_failure();
    return d;
}

}  // namespace

TEST(TelnetDevice, BytesBothWaysWithBinary)
{
    ScriptedServer server(agreeable + "login: ");
    auto d = open_ok("telnet:" + server.address());
    ASSERT_TRUE(d);
    EXPECT_EQ(read_for(*d, 7, 3000), "login: ");           // text that came with the negotiation is kept
    EXPECT_TRUE(d->carrier());
    EXPECT_TRUE(d->is_network());                    // intact bytes: Kermit may stream
    const std::string payload = s({0xFF, 0x0D, 0x00, 0x0D, 0x0A, 0xFF, 0xFF, 'x'});
    write_all(*d, payload);
    EXPECT_TRUE(server.wait_for(s({IAC, IAC, 0x0D, 0x00, 0x0D, 0x0A, IAC, IAC, IAC, IAC, 'x'})));
    server.send(s({IAC, IAC, 0x0D, 0x00, 0x0D, 0x0A, 'y'}));
    EXPECT_EQ(read_for(*d, 6, 3000), s({0xFF, 0x0D, 0x00, 0x0D, 0x0A, 'y'}));
}

TEST(TelnetDevice, NvtRulesWhenBinaryIsRefused)
{
    ScriptedServer server(nvt_only);
    auto d = open_ok("telnet:" + server.address());
    ASSERT_TRUE(d);
    write_all(*d, "a\rb\r\n");
    EXPECT_TRUE(server.wait_for(s({'a', '\r', 0, 'b', '\r', 0, '\n'})));
    server.send(s({'c', '\r', 0, 'd', '\r', '\n'}));
    EXPECT_EQ(read_for(*d, 5, 3000), "c\rd\r\n");
}

TEST(TelnetDevice, TerminalTypeAndWindowSizeReachTheServer)
{
    ScriptedServer server(agreeable + s({IAC, SB, TTYPE, 1, IAC, SE}));
    auto d = open_ok("telnet:" + server.address());
    ASSERT_TRUE(d);
    d->set_terminal_type("VT100");
    EXPECT_TRUE(server.wait_for(s({IAC, SB, TTYPE, 0}) + "VT100" + s({IAC, SE})));
    EXPECT_TRUE(server.wait_for(s({IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE})));
    d->set_window_size(24, 132);
    EXPECT_TRUE(server.wait_for(s({IAC, SB, NAWS, 0, 132, 0, 24, IAC, SE})));
}

TEST(TelnetDevice, LoopAttemptsAndUnknownOptions)
{
    std::string flood;
    for (int i = 0; i < 50; ++i)
        flood += s({IAC, DO, SGA, IAC, WILL, SGA, IAC, DONT, 77, IAC, WONT, 78, IAC, DO, 79});
    ScriptedServer server(agreeable + flood);
    auto d = open_ok("telnet:" + server.address());
    ASSERT_TRUE(d);
    read_for(*d, 1, 300);
    const std::string got = server.received();
    auto count = [&](const std::string &what) {
        int n = 0;
        for (size_t at = got.find(what); at != std::string::npos; at = got.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(s({IAC, WILL, SGA})), 1);        // our own request, never repeated
    EXPECT_EQ(count(s({IAC, DO, SGA})), 1);
    EXPECT_EQ(count(s({IAC, WONT, 77})), 0);         // refusals of what is off are not answered
    EXPECT_EQ(count(s({IAC, DONT, 78})), 0);
    EXPECT_EQ(count(s({IAC, WONT, 79})), 50);        // each request of an unknown option is refused
}

TEST(TelnetDevice, BreakAndHangUp)
{
    ScriptedServer server(agreeable);
    auto d = open_ok("telnet:" + server.address());
    ASSERT_TRUE(d);
    d->set_break(true);
    d->set_break(false);
    EXPECT_TRUE(server.wait_for(s({IAC, BRK})));
    d->set_dtr(false);
    EXPECT_FALSE(d->carrier());
    for (int i = 0; i < 100 && !server.peer_closed(); ++i)
        usleep(10000);
    EXPECT_TRUE(server.peer_closed());
}

TEST(TelnetDevice, SerialPortControlAndModemState)
{
    ScriptedServer server(agreeable + s({IAC, DO, COM_PORT}));
    auto d = open_ok("rfc2217:" + server.address());
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->is_network());                   // a real serial line sits behind the server
    d->configure({57600, 7, 2, 2, false, false});
    EXPECT_TRUE(server.wait_for(s({IAC, SB, COM_PORT, SET_BAUDRATE, 0, 0, 0xE1, 0, IAC, SE})));
    d->set_dtr(false);
    EXPECT_TRUE(server.wait_for(s({IAC, SB, COM_PORT, SET_CONTROL, 9, IAC, SE})));
    EXPECT_TRUE(d->carrier());                       // still connected: DTR goes to the remote port
    server.send(s({IAC, SB, COM_PORT, 107, 0x08, IAC, SE}));
    read_for(*d, 1, 300);
    EXPECT_FALSE(d->carrier());
    server.send(s({IAC, SB, COM_PORT, 107, 0x88, IAC, SE}) + "up");
    EXPECT_EQ(read_for(*d, 2, 3000), "up");
    EXPECT_TRUE(d->carrier());
    d->discard_input();
    EXPECT_TRUE(server.wait_for(s({IAC, SB, COM_PORT, PURGE_DATA, 1, IAC, SE})));
}

TEST(TelnetDevice, OpenFailuresSayWhyWithinBoundedTime)
{
    const struct { const char *name; std::string greeting; bool serve; std::string kind; int error; const char *reason; } cases[] = {
        {"a server that never answers", "", true, "telnet:", -4, "no telnet answer"},
        {"a server that never takes the connection", "", false, "telnet:", -4, "no telnet answer"},
        {"a server that refuses serial port control", agreeable + s({IAC, DONT, COM_PORT}), true, "rfc2217:", -4,
         "does not offer serial port control"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.greeting, c.serve);
        int error = 0;
        const uint32_t start = get_tick_count();
        EXPECT_FALSE(open_comm_device(c.kind + server.address(), error));
        EXPECT_LT(get_tick_count() - start, 6000u);
        EXPECT_EQ(error, c.error);
        EXPECT_NE(comm_open_failure().find(c.reason), std::string::npos) << comm_open_failure();
    }
    int port = 0;
    close(listen_on_loopback(port));
    const struct { std::string spec; int error; const char *reason; } bad[] = {
        {"telnet:127.0.0.1:" + std::to_string(port), -5, "refused"},
        {"rfc2217:127.0.0.1", -1, "HOST:PORT"},
        {"telnet:no-such-host.invalid", -1, "no-such-host.invalid"},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.spec);
        int error = 0;
        EXPECT_FALSE(open_comm_device(b.spec, error));
        EXPECT_EQ(error, b.error);
        EXPECT_NE(comm_open_failure().find(b.reason), std::string::npos) << comm_open_failure();
    }
}
