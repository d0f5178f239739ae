// The comm driver on the loopback line: input filtering, XON/XOFF hold, urgent bytes, queues, RTS flow, names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/headless/headless.h"
#include "serial/comm_driver.h"

namespace {

// A loopback line that says it is a real serial port, whose speed paces reception.
class SerialLoop : public LoopbackDevice {
public:
    bool is_serial_port() const override { return true; }
};

class Driver : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless::reset();
        setenv("ORX_COM1", "/nonexistent/ttyS0", 1);
        setenv("ORX_COM2", "loop:", 1);
    }
    void TearDown() override
    {
        if (id >= 0)
            close_comm(id);
    }
    template <class Line = LoopbackDevice>
    Line &open(const Dcb &dcb = Dcb{})
    {
        auto device = std::make_unique<Line>();
        Line &line = *device;
        comm_provide_device("COM1", std::move(device));
        id = open_comm("COM1", 1024, 256);
        EXPECT_EQ(id, 0);
        EXPECT_EQ(set_comm_state(id, dcb), 0);
        return line;
    }
    std::string read_all()
    {
        uint8_t buf[4096];
        int n = read_comm(id, buf, sizeof buf);
        return std::string(reinterpret_cast<char *>(buf), size_t(n < 0 ? -n : n));
    }
    int write(const std::string &s) { return write_comm(id, reinterpret_cast<const uint8_t *>(s.data()), int(s.size())); }
    int id = -1;
};

TEST_F(Driver, InputFilteringFollowsTheBlock)
{
    const std::string in = std::string("a\0b", 3) + "\x11" "c\x13" "d";
    const struct { bool f_null, f_out_x; std::string out; bool held; } rows[] = {
        {false, false, in, false},
        {true, false, "ab\x11" "c\x13" "d", false},
        {false, true, std::string("a\0bcd", 5), true},
        {true, true, "abcd", true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << "f_null " << r.f_null << " f_out_x " << r.f_out_x);
        Dcb dcb;
        dcb.f_null = r.f_null;
        dcb.f_out_x = r.f_out_x;
        LoopbackDevice &line = open(dcb);
        line.incoming = in;
        EXPECT_EQ(read_all(), r.out);
        ComStat stat;
        get_comm_error(id, &stat);
        EXPECT_EQ((stat.status & cstf_xoff_hold) != 0, r.held);
        close_comm(id);
        id = -1;
    }
}

TEST_F(Driver, XoffFromTheFarEndHoldsOutputUntilXon)
{
    Dcb dcb;
    dcb.f_out_x = true;
    LoopbackDevice &line = open(dcb);
    line.incoming = "\x13";
    comm_service();
    EXPECT_EQ(write("held"), 4);
    EXPECT_TRUE(comm_output_waiting());
    EXPECT_EQ(transmit_comm_char(id, 'U'), 0);     // urgent bytes pass the hold
    EXPECT_EQ(line.sent, "U");
    line.incoming = "\x11";
    comm_service();
    EXPECT_EQ(line.sent, "Uheld");
    EXPECT_FALSE(comm_output_waiting());
}

TEST_F(Driver, UrgentBytesGoAheadOfTheQueue)
{
    LoopbackDevice &line = open();
    line.accept_limit = 0;
    EXPECT_EQ(write("abc"), 3);
    transmit_comm_char(id, 0x13);
    line.accept_limit = -1;
    comm_service();
    EXPECT_EQ(line.sent, "\x13" "abc");
}

TEST_F(Driver, TheTransmitQueueHoldsItsSizeAndReportsTheRest)
{
    LoopbackDevice &line = open();
    line.accept_limit = 0;
    EXPECT_EQ(write(std::string(300, 'x')), 256);
    ComStat stat;
    EXPECT_EQ(get_comm_error(id, &stat), ce_tx_full);
    EXPECT_EQ(stat.out_queue, 256);
    EXPECT_EQ(get_comm_error(id, nullptr), 0);     // reading the error word clears it
    EXPECT_EQ(flush_comm(id, CommQueue::transmit), 0);
    get_comm_error(id, &stat);
    EXPECT_EQ(stat.out_queue, 0);
}

TEST_F(Driver, ReceptionBeyondTheQueueOnlyOnFastLines)
{
    const struct { const char *name; bool serial; long baud; size_t got; } rows[] = {
        {"serial port at 9600", true, 9600, 1024},
        {"serial port at 115200", true, 115200, 3000},
        {"pty, tcp and loopback lines", false, 2400, 3000},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        Dcb dcb;
        dcb.baud_rate = r.baud;
        LoopbackDevice &line = r.serial ? open<SerialLoop>(dcb) : open(dcb);
        line.incoming.assign(3000, 'r');
        ComStat stat;
        get_comm_error(id, &stat);
        EXPECT_EQ(stat.in_queue, 1024);
        EXPECT_EQ(read_all().size(), r.got);
        close_comm(id);
        id = -1;
    }
}

TEST_F(Driver, RtsFollowsTheReceiveQueueWithRtsFlow)
{
    Dcb dcb;
    dcb.f_rts_flow = true;
    dcb.f_outx_cts_flow = true;
    LoopbackDevice &line = open<SerialLoop>(dcb);
    line.incoming.assign(600, 'r');
    comm_service();
    EXPECT_FALSE(line.rts);
    uint8_t buf[600];
    read_comm(id, buf, 500);
    EXPECT_FALSE(line.rts);                       // 100 waiting: not yet below XonLim
    read_comm(id, buf, 40);
    EXPECT_TRUE(line.rts);
}

TEST_F(Driver, EscapesBreakAndDtrReachTheLine)
{
    LoopbackDevice &line = open();
    escape_comm_function(id, CommFunction::clr_dtr);
    EXPECT_FALSE(line.dtr);
    escape_comm_function(id, CommFunction::set_dtr);
    EXPECT_TRUE(line.dtr);
    escape_comm_function(id, CommFunction::clr_rts);
    EXPECT_FALSE(line.rts);
    set_comm_break(id);
    EXPECT_TRUE(line.in_break);
    EXPECT_EQ(write("b"), 1);
    EXPECT_EQ(line.sent, "");                     // nothing is sent during a break
    clear_comm_break(id);
    EXPECT_EQ(line.sent, "b");
    line.carrier_on = false;
    EXPECT_FALSE(comm_carrier(id));
}

TEST_F(Driver, OpenNamesAndErrors)
{
    EXPECT_EQ(open_comm("COM3", 1024, 256), ie_bad_id);
    EXPECT_EQ(open_comm("LPT1", 1024, 256), ie_bad_id);
    EXPECT_EQ(open_comm("COM1", 1024, 256), -5);        // ORX_COM1 names a missing device
    int com2 = open_comm("com2", 1024, 256);            // ORX_COM2=loop:
    EXPECT_EQ(com2, 1);
    EXPECT_EQ(open_comm("COM2", 1024, 256), ie_open);
    EXPECT_EQ(close_comm(com2), 0);
    setenv("ORX_COM2", "modem:no-such-book", 1);
    EXPECT_EQ(open_comm("COM2", 1024, 256), -5);       // the virtual modem's phone book is missing
    setenv("ORX_COM2", "serial:/dev/ttyS0", 1);
    EXPECT_EQ(open_comm("COM2", 1024, 256), ie_bad_id);
    EXPECT_EQ(read_comm(7, nullptr, 0), -1);
}

TEST(BuildCommDcb, ModeTexts)
{
    const struct { const char *text; int result; long baud; int parity, bits, stop; } rows[] = {
        {"COM1:2400,N,8,1", 0, 2400, 0, 8, 0},
        {"com2:9600,e,7,2", 0, 9600, 2, 7, 2},
        {"COM1: 300, O, 7, 1", 0, 300, 1, 7, 0},
        {"COM1:1200,S,8,1", 0, 1200, 4, 8, 0},
        {"COM1:1200,M,8,1", 0, 1200, 3, 8, 0},
        {"COM3:2400,N,8,1", -1, 0, 0, 0, 0},
        {"COM1:2400,X,8,1", -1, 0, 0, 0, 0},
        {"COM1:2400,N,9,1", -1, 0, 0, 0, 0},
        {"COM1:2400,N,8", -1, 0, 0, 0, 0},
        {"COM1:fast,N,8,1", -1, 0, 0, 0, 0},
        {"COM1", -1, 0, 0, 0, 0},
        {"", -1, 0, 0, 0, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        Dcb dcb;
        dcb.baud_rate = 1;
        ASSERT_EQ(build_comm_dcb(r.text, dcb), r.result);
        if (r.result != 0) {
            EXPECT_EQ(dcb.baud_rate, 1);                // a failure leaves the block alone
            continue;
        }
        EXPECT_EQ(dcb.baud_rate, r.baud);
        EXPECT_EQ(dcb.parity, r.parity);
        EXPECT_EQ(dcb.byte_size, r.bits);
        EXPECT_EQ(dcb.stop_bits, r.stop);
        EXPECT_TRUE(dcb.f_binary && dcb.f_out_x && dcb.f_null);
        EXPECT_EQ(dcb.xon_lim, 64);
        EXPECT_EQ(dcb.xoff_lim, 256);
    }
}

}  // namespace
