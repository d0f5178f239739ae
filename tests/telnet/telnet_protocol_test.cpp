// The telnet option machine alone: decoding, encoding, answers to the server, no loops, the
// terminal type and window size, and the serial port control messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/telnet_protocol.h"

using namespace telnet;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes b(std::initializer_list<int> v) { return Bytes(v.begin(), v.end()); }
Bytes operator+(Bytes a, const Bytes &c) { a.insert(a.end(), c.begin(), c.end()); return a; }
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A protocol after its opening, with the opening requests taken away.
struct Started {
    TelnetProtocol p;
    explicit Started(bool com_port = false) : p(com_port) { p.start(); p.take_output(); }
    Bytes in(const Bytes &bytes) { Bytes data; p.receive(bytes, data); return data; }
    Bytes out() { return p.take_output(); }
};

}  // namespace

TEST(TelnetProtocol, OpeningAsksForBinarySgaTypeAndSize)
{
    TelnetProtocol p(false);
    p.start();
    EXPECT_EQ(p.take_output(), b({IAC, WILL, BINARY, IAC, WILL, SGA, IAC, WILL, TTYPE, IAC, WILL, NAWS,
                                  IAC, DO, BINARY, IAC, DO, SGA}));
    EXPECT_FALSE(p.settled());
    TelnetProtocol com(true);
    com.start();
    EXPECT_EQ(com.take_output(), b({IAC, WILL, BINARY, IAC, WILL, SGA, IAC, WILL, TTYPE, IAC, WILL, NAWS,
                                    IAC, WILL, COM_PORT, IAC, DO, BINARY, IAC, DO, SGA}));
}

TEST(TelnetProtocol, Decoding)
{
    const Bytes server_binary = b({IAC, WILL, BINARY});
    const struct { const char *name; Bytes in, data; } cases[] = {
        {"a doubled IAC is one 0xFF", b({IAC, IAC, 'a', IAC, IAC}), b({0xFF, 'a', 0xFF})},
        {"without BINARY, CR NUL is a CR", text("a\r") + b({0}) + text("b"), text("a\rb")},
        {"CR LF stays CR LF", text("\r\n"), text("\r\n")},
        {"a NUL that follows no CR is data", b({0, 'a', 0}), b({0, 'a', 0})},
        {"with BINARY from the server, CR NUL is two bytes", server_binary + text("\r") + b({0}), text("\r") + b({0})},
        {"commands carry no data", b({IAC, NOP, 'x', IAC, GA, IAC, 242, 'y'}), text("xy")},
        {"a subnegotiation is no data, its doubled IAC neither", b({IAC, SB, 99, 1, IAC, IAC, 2, IAC, SE, 'z'}), text("z")},
        {"a subnegotiation cut by a command: the command stands", b({IAC, SB, 99, 1, IAC, NOP, 'q'}), text("q")},
        {"a huge subnegotiation is dropped, the stream goes on",
         b({IAC, SB, TTYPE}) + Bytes(5000, 'x') + b({IAC, SE, 'k'}), text("k")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Started whole;
        EXPECT_EQ(whole.in(c.in), c.data);
        Started bytewise;                       // the same, one byte per read
        Bytes data;
        for (uint8_t x : c.in)
            data = data + bytewise.in({x});
        EXPECT_EQ(data, c.data);
    }
}

TEST(TelnetProtocol, Encoding)
{
    const struct { const char *name; bool binary; Bytes in, out; } cases[] = {
        {"IAC doubled in binary", true, b({0xFF, 1, 0xFF}), b({IAC, IAC, 1, IAC, IAC})},
        {"IAC doubled without binary", false, b({0xFF}), b({IAC, IAC})},
        {"binary: CR is CR", true, text("\r\r\n"), text("\r\r\n")},
        {"without binary a CR is CR NUL, also before LF", false, text("\r\n\r"), b({'\r', 0, '\n', '\r', 0})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Started s;
        s.in(b({IAC, c.binary ? DO : DONT, BINARY}));
        Bytes out;
        s.p.encode(c.in, out);
        EXPECT_EQ(out, c.out);
        size_t sum = 0;
        for (uint8_t x : c.in)
            sum += s.p.encoded_size(x);
        EXPECT_EQ(sum, c.out.size());
    }
}

// Each row: what the server sends, in steps, and what we answer to each step.
TEST(TelnetProtocol, AnswersWithoutLoops)
{
    const struct { const char *name; std::vector<std::pair<Bytes, Bytes>> steps; } cases[] = {
        {"unknown options are refused, once",
         {{b({IAC, DO, 99}), b({IAC, WONT, 99})}, {b({IAC, WILL, 98}), b({IAC, DONT, 98})},
          {b({IAC, DONT, 99, IAC, WONT, 98}), {}}}},
        {"the server echoes, we do not",
         {{b({IAC, WILL, ECHO}), b({IAC, DO, ECHO})}, {b({IAC, WILL, ECHO}), {}}, {b({IAC, DO, ECHO}), b({IAC, WONT, ECHO})}}},
        {"answers to our requests are not answered",
         {{b({IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DO, SGA, IAC, WILL, SGA}), {}},
          {b({IAC, DO, BINARY, IAC, WILL, SGA}), {}}}},
        {"a refused request is not asked again",
         {{b({IAC, WONT, BINARY, IAC, DONT, BINARY}), {}}, {b({IAC, WONT, BINARY}), {}}}},
        {"an option turned off is acknowledged once; asking again is agreed once",
         {{b({IAC, WILL, SGA}), {}}, {b({IAC, WONT, SGA}), b({IAC, DONT, SGA})}, {b({IAC, WONT, SGA}), {}},
          {b({IAC, WILL, SGA}), b({IAC, DO, SGA})}, {b({IAC, WILL, SGA}), {}}}},
        {"a flood of DO/DONT flips is answered once per change",
         {{b({IAC, DO, SGA, IAC, DONT, SGA, IAC, DONT, SGA}), b({IAC, WONT, SGA})},
          {b({IAC, DO, SGA, IAC, DO, SGA}), b({IAC, WILL, SGA})}}},
        {"serial port control is refused on a plain telnet line", {{b({IAC, DO, COM_PORT}), b({IAC, WONT, COM_PORT})}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Started s;
        for (const auto &[in, answer] : c.steps) {
            Bytes data = s.in(in);
            EXPECT_TRUE(data.empty());
            EXPECT_EQ(s.out(), answer);
        }
    }
}

TEST(TelnetProtocol, SettledOnceEveryRequestIsAnswered)
{
    Started s;
    s.in(b({IAC, DO, BINARY, IAC, DONT, SGA, IAC, DO, TTYPE, IAC, DONT, NAWS, IAC, WILL, BINARY}));
    EXPECT_FALSE(s.p.settled());                 // SGA from the server is still open
    s.in(b({IAC, WONT, SGA}));
    EXPECT_TRUE(s.p.settled());
    EXPECT_TRUE(s.p.enabled_here(BINARY));
    EXPECT_TRUE(s.p.enabled_there(BINARY));
    EXPECT_FALSE(s.p.enabled_here(SGA));
}

TEST(TelnetProtocol, TerminalTypeAndWindowSize)
{
    const Bytes send_type = b({IAC, SB, TTYPE, 1, IAC, SE});
    const Bytes is_vt100 = b({IAC, SB, TTYPE, 0}) + text("VT100") + b({IAC, SE});
    {
        SCOPED_TRACE("asked after the type is known");
        Started s;
        s.p.set_terminal_type("VT100");
        s.in(b({IAC, DO, TTYPE}));
        s.out();
        s.in(send_type);
        EXPECT_EQ(s.out(), is_vt100);
        s.in(send_type);                         // a repeated question gets the same answer
        EXPECT_EQ(s.out(), is_vt100);
    }
    {
        SCOPED_TRACE("asked before: answered when the type is known");
        Started s;
        s.in(b({IAC, DO, TTYPE}) + send_type);
        EXPECT_EQ(s.out(), Bytes{});
        s.p.set_terminal_type("VT100");
        EXPECT_EQ(s.out(), is_vt100);
    }
    {
        SCOPED_TRACE("not asked for by the server: no answer");
        Started s;
        s.in(b({IAC, DONT, TTYPE}));
        s.p.set_terminal_type("VT100");
        s.in(send_type);
        EXPECT_EQ(s.out(), Bytes{});
    }
    {
        SCOPED_TRACE("window size when agreed, again on every change, with IAC doubled");
        Started s;
        s.p.set_window_size(24, 80);
        EXPECT_EQ(s.out(), Bytes{});
        s.in(b({IAC, DO, NAWS}));
        EXPECT_EQ(s.out(), b({IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE}));
        s.p.set_window_size(24, 132);
        EXPECT_EQ(s.out(), b({IAC, SB, NAWS, 0, 132, 0, 24, IAC, SE}));
        s.p.set_window_size(24, 132);
        EXPECT_EQ(s.out(), Bytes{});
        s.p.set_window_size(255, 511);
        EXPECT_EQ(s.out(), b({IAC, SB, NAWS, 1, IAC, IAC, 0, IAC, IAC, IAC, SE}));
    }
}

TEST(TelnetProtocol, BreakOnPlainTelnet)
{
    Started s;
    s.p.send_break(true);
    EXPECT_EQ(s.out(), b({IAC, BRK}));
    s.p.send_break(false);
    EXPECT_EQ(s.out(), Bytes{});
    s.p.set_dtr(false);                          // no serial port control: nothing to say
    EXPECT_EQ(s.out(), Bytes{});
}

namespace {
Bytes com(std::initializer_list<int> body) { return b({IAC, SB, COM_PORT}) + b(body) + b({IAC, SE}); }
}

TEST(TelnetProtocol, SerialPortControl)
{
    Started s(true);
    LineSettings line{57600, 7, 2, 2, false, true};
    s.p.configure(line);
    EXPECT_EQ(s.out(), Bytes{});                 // not agreed yet
    s.in(b({IAC, DO, COM_PORT}));
    EXPECT_EQ(s.out(), com({SET_MODEMSTATE_MASK, 0x88}) + com({SET_LINESTATE_MASK, 0}) +
                           com({SET_BAUDRATE, 0, 0, 0xE1, 0x00}) + com({SET_DATASIZE, 7}) + com({SET_PARITY, 3}) +
                           com({SET_STOPSIZE, 2}) + com({SET_CONTROL, 2}) + com({SET_CONTROL, 8}) +
                           com({SET_CONTROL, 11}));
    const struct { const char *name; LineSettings line; Bytes sent; } changes[] = {
        {"the same settings again: nothing", line, {}},
        {"speed only, with a 0xFF byte doubled", {65535, 7, 2, 2, false, true}, com({SET_BAUDRATE, 0, 0, IAC, IAC, IAC, IAC})},
        {"8N1 without flow control", {65535, 8, 0, 0, false, false},
         com({SET_DATASIZE, 8}) + com({SET_PARITY, 1}) + com({SET_STOPSIZE, 1}) + com({SET_CONTROL, 1})},
        {"space parity, hardware flow", {65535, 8, 4, 0, true, false}, com({SET_PARITY, 5}) + com({SET_CONTROL, 3})},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        s.p.configure(c.line);
        EXPECT_EQ(s.out(), c.sent);
    }
    const struct { const char *name; void (*act)(TelnetProtocol &); Bytes sent; } lines[] = {
        {"DTR off", [](TelnetProtocol &p) { p.set_dtr(false); }, com({SET_CONTROL, 9})},
        {"DTR on", [](TelnetProtocol &p) { p.set_dtr(true); }, com({SET_CONTROL, 8})},
        {"RTS off", [](TelnetProtocol &p) { p.set_rts(false); }, com({SET_CONTROL, 12})},
        {"break on", [](TelnetProtocol &p) { p.send_break(true); }, com({SET_CONTROL, 5})},
        {"break off", [](TelnetProtocol &p) { p.send_break(false); }, com({SET_CONTROL, 6})},
        {"purge what the server has received", [](TelnetProtocol &p) { p.purge_received(); }, com({PURGE_DATA, 1})},
    };
    for (const auto &c : lines) {
        SCOPED_TRACE(c.name);
        c.act(s.p);
        EXPECT_EQ(s.out(), c.sent);
    }
}

TEST(TelnetProtocol, ServerNotifications)
{
    Started s(true);
    s.in(b({IAC, DO, COM_PORT}));
    const struct { const char *name; Bytes in; bool carrier, suspended; } steps[] = {
        {"carrier present", com({107, 0x80}), true, false},
        {"carrier gone (delta bit set)", com({107, 0x08}), false, false},
        {"line state and echoes of settings change nothing", com({106, 0x10}) + com({101, 0, 0, 0x25, 0x80}), false, false},
        {"the server asks us to stop sending", com({108}), false, true},
        {"carrier back, 0xFF state doubled", com({107, IAC, IAC}), true, true},
        {"resume", com({109}), true, false},
    };
    for (const auto &c : steps) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(s.in(c.in).empty());
        EXPECT_EQ(s.p.carrier(), c.carrier);
        EXPECT_EQ(s.p.output_suspended(), c.suspended);
    }
}
