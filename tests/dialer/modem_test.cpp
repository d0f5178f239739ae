// The virtual modem's command interpreter: result codes, registers, dialling and the escape guard.
#include <gtest/gtest.h>

#include "platform/posix/virtual_modem.h"

namespace {

struct Modem {
    ModemCore core;
    std::vector<DialOutcome> connected;
    bool far_open = false;
    Modem()
    {
        core.connect = [this](const DialOutcome &o) { connected.push_back(o); far_open = true; return true; };
        core.hangup = [this] { far_open = false; };
    }
    uint32_t clock = 0;
    // Sends a line and lets the ringing time of a dial pass.
    std::string say(const std::string &text)
    {
        core.from_terminal(text, clock);
        clock += ModemCore::ring_ms;
        core.tick(clock);
        clock += 10;
        return core.take_output();
    }
};

}  // namespace

TEST(VirtualModem, CommandsAndResults)
{
    const struct { const char *name, *in, *out; } cases[] = {
        {"echo and verbose OK", "AT\r", "AT\r\r\nOK\r\n"},
        {"numeric results without echo", "ATE0V0\r", "ATE0V0\r0\r"},
        {"unknown command", "ATJ\r", "ATJ\r\r\nERROR\r\n"},
        {"not an AT line", "hello\r", "hello\r\r\nERROR\r\n"},
        {"register set and read", "ATS12=40S12?\r", "ATS12=40S12?\r\r\n040\r\n\r\nOK\r\n"},
        {"backspace edits the line", "ATX\bE0\r", "ATX\bE0\r\r\nOK\r\n"},
        {"unknown number gives no answer", "ATDT5550000\r", "ATDT5550000\r\r\nNO ANSWER\r\n"},
        {"a key while dialling abandons the call", "ATD1\rx", "ATD1\r\r\nNO CARRIER\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Modem m;
        EXPECT_EQ(m.say(c.in), c.out);
    }
}

TEST(VirtualModem, PhoneBookOutcomesInTurn)
{
    Modem m;
    m.core.book.add("555-1234 busy busy 1200@pty:cat -u");
    m.core.book.add("# a comment 5551234 noanswer");
    m.say("ATE0V0\r");
    EXPECT_EQ(m.say("ATDT5551234\r"), "7\r");
    EXPECT_EQ(m.say("ATDP555,1234\r"), "7\r");
    EXPECT_EQ(m.say("ATD5551234\r"), "5\r");
    ASSERT_EQ(m.connected.size(), 1u);
    EXPECT_EQ(m.connected[0].target, "pty:cat -u");
    EXPECT_TRUE(m.core.carrier());
}

TEST(VirtualModem, PhoneBookReachesTelnetAndSerialServers)
{
    const struct { const char *line, *target; const char *result; } cases[] = {
        {"100 telnet:bbs.example:23", "telnet:bbs.example:23", "10\r"},
        {"100 1200@telnet:bbs.example", "telnet:bbs.example", "5\r"},
        {"100 9600@rfc2217:127.0.0.1:2217", "rfc2217:127.0.0.1:2217", "12\r"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        Modem m;
        m.core.book.add(c.line);
        m.say("ATE0V0\r");
        EXPECT_EQ(m.say("ATD100\r"), c.result);
        ASSERT_EQ(m.connected.size(), 1u);
        EXPECT_EQ(m.connected[0].target, c.target);
    }
}

TEST(VirtualModem, EscapeNeedsTheGuardTimeOnBothSides)
{
    Modem m;
    m.say("ATE0\r");
    m.say("ATD localhost:23\r");
    ASSERT_TRUE(m.core.online());
    m.core.take_output();
    EXPECT_EQ(m.connected[0].target, "tcp:localhost:23");
    // Data 0.5 s before the escape: the "+++" is passed on as data.
    m.core.from_terminal("x", 3000);
    m.core.from_terminal("+++", 3500);
    m.core.tick(5000);
    EXPECT_TRUE(m.core.online());
    // A full second of quiet before and after: back to command mode, still connected.
    m.core.from_terminal("y", 6000);
    m.core.from_terminal("+++", 7100);
    m.core.tick(7600);
    EXPECT_TRUE(m.core.online());
    m.core.tick(8200);
    EXPECT_FALSE(m.core.online());
    EXPECT_TRUE(m.core.carrier());
    EXPECT_EQ(m.core.take_output(), "\r\nOK\r\n");
    EXPECT_EQ(m.say("ATH\r"), "\r\nOK\r\n");
    EXPECT_FALSE(m.core.carrier());
    EXPECT_FALSE(m.far_open);
}

TEST(VirtualModem, DtrDropHangsUp)
{
    Modem m;
    m.say("ATE0\r");
    m.say("ATD host:1\r");
    m.core.dtr(false);
    EXPECT_FALSE(m.core.carrier());
    EXPECT_EQ(m.core.take_output(), "\r\nNO CARRIER\r\n");
}
