// OpenPort on telnet lines: a failed open says why on a second line; the terminal type and
// the line settings reach an open line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/headless/headless.h"
#include "platform/posix/telnet_protocol.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "tests/support/comm_reading.h"
#include "tests/support/loopback_listener.h"
#include "tests/telnet/scripted_server.h"

using namespace telnet;

namespace {

// A loopback port nobody listens on.
int closed_port()
{
    int port = 0;
    close(listen_on_loopback(port));
    return port;
}

}  // namespace

TEST(TelnetPort, FailedOpenShowsTheReason)
{
    const std::string where = "127.0.0.1:" + std::to_string(closed_port());
    const struct { std::string spec, text; } cases[] = {
        {"telnet:" + where, "OpenComm error: -5 (OpenPort COM1)\n" + where + ": Connection refused"},
        {"rfc2217:127.0.0.1", "OpenComm error: -1 (OpenPort COM1)\ngive the address as HOST:PORT"},
        {"/nonexistent/ttyS0", "OpenComm error: -5 (OpenPort COM1)"},   // nothing to add to the code
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spec);
        headless::reset();
        settings = default_settings();
        settings.port = 1;
        setenv("ORX_COM1", c.spec.c_str(), 1);
        EXPECT_EQ(OpenPort(no_window), 0);
        ASSERT_EQ(headless::message_boxes().size(), 1u);
        EXPECT_EQ(headless::message_boxes()[0].text, c.text);
    }
}

TEST(TelnetPort, TheTerminalSettingAnswersTheTerminalType)
{
    const struct { int16_t terminal; const char *name; } cases[] = {{0, "VT220"}, {1, "VT100"}, {2, "VT52"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(agreeable + s({IAC, SB, TTYPE, 1, IAC, SE}));
        headless::reset();
        settings = default_settings();
        settings.port = 1;
        settings.terminal = c.terminal;
        setenv("ORX_COM1", ("telnet:" + server.address()).c_str(), 1);
        ASSERT_EQ(OpenPort(no_window), 1);
        EXPECT_TRUE(server.wait_for(s({IAC, SB, TTYPE, 0}) + c.name + s({IAC, SE})));
        close_port();
    }
}

TEST(TelnetPort, TheVirtualModemDialsATelnetHost)
{
    ScriptedServer server(agreeable + s({IAC, SB, TTYPE, 1, IAC, SE}) + "welcome");
    const std::string book = ::testing::TempDir() + "telnet_dial.book";
    std::FILE *f = std::fopen(book.c_str(), "w");
    ASSERT_TRUE(f);
    std::fprintf(f, "100 9600@telnet:%s\n", server.address().c_str());
    std::fclose(f);
    int error = 0;
    auto modem = open_comm_device("modem:" + book, error);
    ASSERT_TRUE(modem) << error;
    modem->set_terminal_type("VT52");
    modem->set_window_size(24, 132);
    const std::string dial = "ATD100\r";
    modem->write({reinterpret_cast<const uint8_t *>(dial.data()), dial.size()});
    std::string answer;
    for (int i = 0; i < 50 && answer.find("welcome") == std::string::npos; ++i)
        answer += read_for(*modem, 1, 100);
    EXPECT_NE(answer.find("CONNECT 9600\r\nwelcome"), std::string::npos) << answer;
    EXPECT_TRUE(server.wait_for(s({IAC, SB, TTYPE, 0}) + "VT52" + s({IAC, SE})));
    EXPECT_TRUE(server.wait_for(s({IAC, SB, NAWS, 0, 132, 0, 24, IAC, SE})));
    std::remove(book.c_str());
}
