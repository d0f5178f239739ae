// The serial port operations on the loopback line: opening, flow-control marks, writes, paced text, break, carrier.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "serial/line_speed.h"
#include "serial/port.h"
#include "settings/settings.h"

namespace {

// A loopback line that can refuse to configure, lose the line or take output only from a given time.
class TestLine : public LoopbackDevice {
public:
    bool refuse_configure = false;
    bool gone = false;
    bool serial = true;                      // a serial port, else a pty or tcp line
    bool is_serial_port() const override { return serial; }
    uint32_t accept_from = 0;                // tick from which writes are taken
    std::vector<bool> breaks;                // every break change
    int reads = 0;                           // reads of the line
    int read(std::span<uint8_t> into) override
    {
        ++reads;
        return LoopbackDevice::read(into);
    }
    // Short-circuits, so a refused configuration never reaches the base and line keeps its earlier
    // values.
    bool configure(const LineSettings &l) override { return !refuse_configure && LoopbackDevice::configure(l); }
    int write(std::span<const uint8_t> bytes) override
    {
        // The order matters: a lost line gives -1 even while accept_from lies ahead. The 0 below
        // means only that nothing was taken this time.
        if (gone)
            return -1;
        // The difference is compared as a signed number, so the order survives the tick counter
        // wrapping: at tick 0xFFFFFFF6 with accept_from 10 it is -20, and the line still refuses.
        if (int32_t(get_tick_count() - accept_from) < 0)
            return 0;
        return LoopbackDevice::write(bytes);
    }
    void set_break(bool on) override
    {
        // Kept in order of arrival, so a test can check that a break is both started and ended,
        // not just the final state.
        breaks.push_back(on);
        LoopbackDevice::set_break(on);
    }
};

// Fixture for port code whose state is global: settings, the open port, xoff_sent and the NUL mode
// all outlive a test, so SetUp puts them back. A test normally provides a line first and then
// opens the port on it.
class Port : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless::reset();
        settings = default_settings();
        xoff_sent = false;
        port_keep_nuls(false);
        // Nothing but a provided line may open.
        setenv("ORX_COM1", "/nonexistent/ttyS0", 1);
        setenv("ORX_COM2", "/nonexistent/ttyS1", 1);
    }
    // Runs even when an ASSERT ended the test early, so no open port leaks into the next test.
    void TearDown() override { close_port(); }

    TestLine &provide(const char *name = "COM1")
    {
        auto line = std::make_unique<TestLine>();
        // Taken before the move, since the pointer is empty afterwards. Moving it does not move
        // the object, so the reference stays good while the comm layer owns the line.
        TestLine &ref = *line;
        comm_provide_device(name, std::move(line));
        return ref;
    }
    // Flow kind 2 is the default because it sends no XON or XOFF, so sent holds just what the test
    // wrote. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    TestLine &open_line(int16_t flow = 2)
    {
        TestLine &line = provide();
        settings.flow = flow;
        EXPECT_EQ(OpenPort(no_window), 1);
        return line;
    }
    // back() on an empty list is undefined, so assert the number of boxes before calling this.
    static const headless::BoxRecord &last_box() { return headless::message_boxes().back(); }
};

TEST_F(Port, OpenAppliesTheSettingsAndTheFlowControlOfEachKind)
{
    const struct { int16_t flow; bool cts, rts_flow, out_x, rts_disable; } rows[] = {
        {0, false, false, true, true},    // software
        {1, true, true, false, false},    // hardware
        {2, false, false, false, true},   // none
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.flow);
        TestLine &line = provide();
        settings.baud = 9600;
        settings.bits = 7;
        settings.parity = 4;
        settings.stop = 2;
        settings.flow = r.flow;
        ASSERT_EQ(OpenPort(no_window), 1);
        EXPECT_EQ(open_port, 1);
        EXPECT_EQ(line.line.baud, 9600);
        EXPECT_EQ(line.line.bits, 7);
        EXPECT_EQ(line.line.parity, 4);
        EXPECT_EQ(line.line.stop, 2);
        EXPECT_EQ(line.line.rts_cts, r.cts);
        EXPECT_TRUE(line.dtr);
        EXPECT_EQ(port_dcb.f_rts_flow, r.rts_flow);
        EXPECT_EQ(port_dcb.f_out_x, r.out_x);
        EXPECT_EQ(port_dcb.f_rts_disable, r.rts_disable);
        // Only hardware flow control waits for CTS, so the other kinds must leave this timeout at
        // zero.
        EXPECT_EQ(port_dcb.cts_timeout, r.cts ? 5000 : 0);
        EXPECT_TRUE(port_dcb.f_null);
        EXPECT_FALSE(port_dcb.f_in_x);
        // Needed before the next row: with port 1 still open, OpenPort would keep the old device
        // and the newly provided line would never be configured.
        close_port();
    }
    EXPECT_TRUE(headless::message_boxes().empty());
}

TEST_F(Port, HigherSpeedsComeFromTheStoredCode)
{
    TestLine &line = provide();
    // The setting holds a code, not the speed itself. OpenPort has to translate it back, as the
    // line must receive the plain 115200.
    settings.baud = stored_speed(115200);
    ASSERT_EQ(OpenPort(no_window), 1);
    EXPECT_EQ(line.line.baud, 115200);
}

TEST_F(Port, AnUnknownPortNumberOpensCom1)
{
    provide();
    settings.port = 3;
    ASSERT_EQ(OpenPort(no_window), 1);
    // The fallback is written back into the settings, so they agree with the port that is really
    // open.
    EXPECT_EQ(settings.port, 1);
    EXPECT_EQ(open_port, 1);
}

TEST_F(Port, ReopeningTheSamePortDiscardsWaitingBytesWithoutASecondOpen)
{
    TestLine &line = open_line();
    line.incoming = "old";
    // This query also moves "old" from the line into the driver's queue. With "more" then placed
    // on the line, the reopening has bytes to discard in both places.
    ASSERT_EQ(comm_pending(), 3u);
    line.incoming = "more";
    // A second open of COM1 would fail: ORX_COM1 names no device.
    ASSERT_EQ(OpenPort(no_window), 1);
    EXPECT_EQ(comm_pending(), 0u);
    EXPECT_TRUE(headless::message_boxes().empty());
}

TEST_F(Port, SwitchingToAPortThatCannotOpenLeavesNoPortOpen)
{
    open_line();
    // Only COM1 was provided, so COM2 resolves to the path that does not exist. The old port is
    // given up before the new one is tried, which is why open_port ends at 0 and not at 1.
    settings.port = 2;
    EXPECT_EQ(OpenPort(no_window), 0);
    EXPECT_EQ(open_port, 0);
    ASSERT_EQ(headless::message_boxes().size(), 1u);
    EXPECT_EQ(last_box().text, "OpenComm error: -5 (OpenPort COM2)");
    EXPECT_EQ(last_box().title, "");
    // The mask keeps the icon bits of the style, so the choice of buttons is not tested here.
    EXPECT_EQ(last_box().style & 0xF0, unsigned(mb_icon_stop));
}

TEST_F(Port, ALineThatRefusesItsSettingsIsClosed)
{
    TestLine &line = provide();
    // The device itself opens and fails only at the next step. OpenPort must undo that open, or
    // open_port would name a port with unknown settings.
    line.refuse_configure = true;
    EXPECT_EQ(OpenPort(no_window), 0);
    EXPECT_EQ(open_port, 0);
    ASSERT_EQ(headless::message_boxes().size(), 1u);
    EXPECT_EQ(last_box().text, "SetCommState Error: -32768 (OpenPort)");
    EXPECT_EQ(last_box().style & 0xF0, unsigned(mb_icon_stop));
}

TEST_F(Port, SoftwareFlowControlSendsXoffAboveAndXonBelowTheMarks)
{
    TestLine &line = open_line(0);
    uint8_t scrap[1024];
    // The rows build on each other: 512 + 1 + 87 = 600 waiting, less 536 is 64, less 1 is 63, plus
    // 37 is 100. The sent column is all output since the open, so a repeated XOFF would show as a
    // longer string.
    const struct { int add, read; const char *sent; } steps[] = {
        {512, 0, ""},            // 512 waiting: not above the mark
        {1, 0, "\x13"},          // 513: one XOFF
        {87, 0, "\x13"},         // 600: no second XOFF
        {0, 536, "\x13"},        // 64: not below the mark
        {0, 1, "\x13\x11"},      // 63: one XON
        {37, 0, "\x13\x11"},     // 100 after XON: nothing
    };
    for (const auto &s : steps) {
        line.incoming.append(size_t(s.add), 'a');
        if (s.read) {
            ASSERT_EQ(comm_read(scrap, s.read), s.read);
        }
        // Refreshes port_stat from the line; by the time it returns, a crossed mark must have been
        // answered.
        comm_pending();
        SCOPED_TRACE(testing::Message() << "waiting " << port_stat.in_queue);
        EXPECT_EQ(line.sent, s.sent);
    }
}

TEST_F(Port, PtyAndTcpLinesAreHeldByNotReadingNeverByXoff)
{
    TestLine &line = provide();
    // Flow kind 0 would send XOFF for 3000 waiting bytes on a serial port, so this flag alone
    // makes the difference.
    line.serial = false;
    settings.flow = 0;
    ASSERT_EQ(OpenPort(no_window), 1);
    line.incoming.append(3000, 'a');
    comm_pending();
    EXPECT_EQ(line.sent, "");
    // The driver stopped at its queue; the rest waits on the line until it is read.
    EXPECT_EQ(port_stat.in_queue, 1024u);
    EXPECT_EQ(line.incoming.size(), 3000u - 1024u);
    uint8_t scrap[4096];
    size_t taken = 0;
    // One read may return less than asked, so the reads are added up. The limit of 10 turns a
    // stalled line into a failure instead of an endless loop.
    for (int i = 0; i < 10 && taken < 3000; ++i)
        taken += size_t(comm_read(scrap, int(sizeof scrap)));
    EXPECT_EQ(taken, 3000u);
    comm_pending();
    EXPECT_EQ(line.sent, "");
}

TEST_F(Port, OtherFlowKindsNeverSendXonOrXoff)
{
    for (int16_t flow : {1, 2}) {
        SCOPED_TRACE(flow);
        TestLine &line = open_line(flow);
        // 900 is above the XOFF mark of 512, and reading 880 leaves 20, below the XON mark of 64.
        // Software flow control would have sent both characters.
        line.incoming.append(900, 'a');
        comm_pending();
        uint8_t scrap[1024];
        comm_read(scrap, 880);
        comm_pending();
        EXPECT_EQ(line.sent, "");
        close_port();
    }
}

TEST_F(Port, ReadTakesWhatWaitsUpToTheAskedCount)
{
    TestLine &line = open_line();
    uint8_t buf[8];
    EXPECT_EQ(comm_read(buf, 8), 0);
    // The explicit length keeps the text from ending at its NUL. Of the four bytes three remain,
    // so the reads give 2 and then 1.
    line.incoming = std::string("ab\0c", 4);      // NULs are dropped by the driver
    EXPECT_EQ(comm_read(buf, 2), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 2), "ab");
    EXPECT_EQ(comm_read(buf, 8), 1);
    EXPECT_EQ(buf[0], 'c');
}

// B-Plus mode: a host's first packet, NULs included, arrives before the line is prepared for
// the transfer; it must come through whole, also after the port is opened again.
TEST_F(Port, NulsStayInTheInputWhileTheyAreKept)
{
    const std::string with_nul("a\0b", 3);
    // An error count is clamped to zero, so a failed read compares as an empty string and does not
    // become a huge length.
    auto received = [](TestLine &line, const std::string &bytes) {
        line.incoming = bytes;
        uint8_t buf[8];
        int n = comm_read(buf, 8);
        return std::string(reinterpret_cast<char *>(buf), size_t(std::max(n, 0)));
    };
    TestLine &line = open_line();
    // The mode belongs to the port code and not to the device: it acts on the port already open,
    // and the new line opened below inherits it.
    port_keep_nuls(true);
    EXPECT_EQ(received(line, with_nul), with_nul);
    close_port();
    TestLine &again = open_line();
    EXPECT_EQ(received(again, with_nul), with_nul) << "kept across reopening";
    port_keep_nuls(false);
    EXPECT_EQ(received(again, with_nul), "ab");
}

TEST_F(Port, AFullTransmitQueueGivesUpAfterOneSecond)
{
    TestLine &line = open_line();
    // Far longer than the one second under test, so the wait can end only by the port giving up.
    line.accept_from = get_tick_count() + 60000;
    std::string fill(250, 'x');
    ASSERT_EQ(port_str(fill.substr(0, 100).c_str()), 1);
    ASSERT_EQ(port_str(fill.substr(0, 100).c_str()), 1);
    ASSERT_EQ(port_str(fill.substr(0, 56).c_str()), 1);   // 256 queued
    uint32_t start = get_tick_count();
    // 100 + 100 + 56 bytes fill the queue of 256 exactly, so even one more byte finds no room.
    EXPECT_EQ(put_port('z'), 0);
    uint32_t waited = get_tick_count() - start;
    EXPECT_GE(waited, 1000u);
    EXPECT_LT(waited, 1500u);
    ASSERT_EQ(headless::message_boxes().size(), 1u);
    EXPECT_EQ(last_box().text, "Transmit Buffer Full!");
    EXPECT_EQ(last_box().title, "ORX");
    EXPECT_EQ(last_box().style & 0xF0, unsigned(mb_icon_exclamation));
    line.accept_from = 0;
    comm_service();
    EXPECT_EQ(line.sent, std::string(256, 'x'));           // the refused byte was not written
}

TEST_F(Port, PortStrWaitsUntilTheWholeTextFits)
{
    // These sit on both sides of the limit: 246 + 10 = 256 just fits and goes in at once, while
    // 247 + 10 = 257 is one too many and has to wait.
    for (int queued : {246, 247}) {
        SCOPED_TRACE(queued);
        TestLine &line = open_line();
        line.accept_from = get_tick_count() + 60000;
        std::string fill(size_t(queued), 'q');
        // substr stops at the end of the text, so 247 bytes go in as 100, 100 and 47.
        for (size_t at = 0; at < fill.size(); at += 100)
            ASSERT_EQ(port_str(fill.substr(at, 100).c_str()), 1);
        line.accept_from = get_tick_count() + 300;
        uint32_t start = get_tick_count();
        EXPECT_EQ(port_str("0123456789"), 1);
        uint32_t waited = get_tick_count() - start;
        if (queued == 246) {
            EXPECT_LT(waited, 100u);
        } else {
            // The line opens up 300 ms after a tick taken just before start, so the measured wait
            // may come out slightly shorter.
            EXPECT_GE(waited, 290u);
        }
        line.accept_from = 0;
        comm_service();
        EXPECT_EQ(line.sent, fill + "0123456789");
        close_port();
    }
}

TEST_F(Port, LongTextsAndBinaryDataArriveWhole)
{
    TestLine &line = open_line();
    line.accept_limit = 7;                        // a device that takes little at a time
    std::string text(333, 't');
    // A single odd letter in the middle reveals shifted or reordered pieces that a uniform text
    // would hide.
    text[150] = 'm';
    ASSERT_EQ(port_str(text.c_str()), 1);
    std::vector<uint8_t> binary(5000);
    // As 7 is odd, the products modulo 256 run through every byte value, including NUL, so the
    // data must be written by length and not as a string.
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = uint8_t(i * 7);
    ASSERT_EQ(port_write(binary.data(), int(binary.size())), 1);
    // A successful write means the bytes are queued, not sent. What is left must be pushed out
    // before comparing.
    while (comm_output_waiting())
        comm_service();
    EXPECT_EQ(line.sent, text + std::string(binary.begin(), binary.end()));
}

TEST_F(Port, AWriteToALostLineShowsTheErrorWord)
{
    TestLine &line = open_line();
    line.gone = true;
    EXPECT_EQ(put_port('a'), 0);
    EXPECT_EQ(port_str("abc"), 0);
    const uint8_t packet[3] = {1, 2, 3};
    EXPECT_EQ(port_write(packet, 3), 0);
    // Each failed call shows a box of its own, in call order, so the texts below can be matched by
    // index.
    ASSERT_EQ(headless::message_boxes().size(), 3u);
    EXPECT_EQ(headless::message_boxes()[0].text, "WriteComm error: 1024 (put_port)");
    EXPECT_EQ(headless::message_boxes()[1].text, "WriteComm error: 1024 (port_str)");
    EXPECT_EQ(headless::message_boxes()[2].text, "WriteComm error: 1024 (port_write)");
    EXPECT_EQ(headless::message_boxes()[0].title, "");
}

TEST_F(Port, SendPacedUnderstandsCaretNotation)
{
    // chars counts paced steps, not bytes sent: a caret pair is one step. The pair yields the low
    // five bits of its second character, so '^' (0x5E) gives 0x1E and 'c' (0x63) gives 3. A caret
    // at the end has no partner and costs no time.
    const struct { const char *text; std::string sent; int chars; } rows[] = {
        {"ATH^M", "ATH\r", 4},
        {"^c", "\x03", 1},
        {"^^", "\x1e", 1},
        {"^@x", std::string("\0x", 2), 2},
        {"^1", "", 1},           // not a control character: sends nothing, but the pair was consumed
        {"^", "", 0},
        {"ab^", "ab", 2},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        TestLine &line = open_line();
        uint32_t start = get_tick_count();
        EXPECT_EQ(send_paced(r.text), 1);
        uint32_t took = get_tick_count() - start;
        EXPECT_EQ(line.sent, r.sent);
        // Each step takes 50 ms, so "ATH^M" needs at least 200 ms, and "^1" still takes its 50
        // although nothing is sent. The upper bound leaves 150 ms for scheduling.
        EXPECT_GE(took, uint32_t(50 * r.chars));
        EXPECT_LT(took, uint32_t(50 * r.chars + 150));
        close_port();
    }
}

TEST_F(Port, BreakHoldsTheLineForAQuarterSecond)
{
    TestLine &line = open_line();
    uint32_t start = get_tick_count();
    EXPECT_EQ(comm_break(), 0u);
    EXPECT_GE(get_tick_count() - start, 250u);
    // The break must be switched off again, or the line would stay in the break state after the
    // call.
    EXPECT_EQ(line.breaks, (std::vector<bool>{true, false}));
}

TEST_F(Port, CarrierIsReadFromTheOpenPort)
{
    EXPECT_FALSE(carrier_detect());
    TestLine &line = provide("COM2");
    settings.port = 2;
    ASSERT_EQ(OpenPort(no_window), 1);
    EXPECT_TRUE(carrier_detect());
    // Changed after the open, so this shows that the carrier is asked for on each call and not
    // remembered from opening.
    line.carrier_on = false;
    EXPECT_FALSE(carrier_detect());
}

}  // namespace

// Reception on a fast line takes what the driver queued and then what the line holds, in one
// read of the line a chunk; a status query first would read part of it into the queue.
TEST_F(Port, AChunkReadTakesAFastLineWithOneReadOfTheLine)
{
    TestLine &line = provide();
    line.serial = false;
    ASSERT_EQ(OpenPort(no_window), 1);
    // The alphabet repeats every 26 bytes and 1024 is no multiple of that, so swapping or losing
    // the queue's part would show.
    std::string sent;
    for (int i = 0; i < 3000; ++i)
        sent += char('a' + i % 26);
    uint8_t buffer[8192];
    line.incoming = sent;
    // Leaves up to 1024 bytes in the queue and the rest on the line, so the chunk read has to join
    // the two in order.
    comm_pending();                          // the tick's query: the queue's part is read
    int n = comm_read_chunk(buffer, int(sizeof buffer));
    EXPECT_EQ(std::string(buffer, buffer + n), sent);
    line.incoming = sent;                    // the next chunk, with the queue empty
    // Cleared here so that only the second chunk is counted; the reads made by the status query
    // and the first chunk do not matter.
    line.reads = 0;
    n = comm_read_chunk(buffer, int(sizeof buffer));
    EXPECT_EQ(std::string(buffer, buffer + n), sent);
    EXPECT_EQ(line.reads, 1);
}
