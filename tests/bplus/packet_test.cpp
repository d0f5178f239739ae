// The packet layer against golden frames and a scripted far end.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "tests/bplus/line_fixture.h"

using namespace std::string_literals;

namespace {
const std::string nak(1, char(NAK));
const std::string enq2 = "\x05\x05"s;

std::string received(ProtocolBlock &pb)
{
    return std::string(reinterpret_cast<char *>(pb.receive_buffer), size_t(pb.received_length));
}

// A far end that answers each dry spell with the next reply of a list.
void answer_with(ScriptedLine &line, std::deque<std::string> replies)
{
    // The hook owns a copy of the list and uses it up, hence mutable. An empty reply feeds
    // nothing, so that read times out, as do all dry reads once the list is spent. Calling
    // answer_with again replaces the hook and drops any replies left over.
    line.when_dry = [replies](ScriptedLine &l) mutable {
        if (!replies.empty()) {
            l.feed(replies.front());
            replies.pop_front();
        }
    };
}

// Data starts with the packet's type letter and has to fit pb.send_buffer, since the copy takes
// its length from data alone.
int send(ProtocolBlock &pb, std::string_view data)
{
    std::memcpy(pb.send_buffer, data.data(), data.size());
    return bp_send_packet(pb, int(data.size()));
}
}  // namespace

TEST(BplusChecks, KnownValues)
{
    uint16_t crc = bp_crc_start;
    for (char c : "123456789"s)
        crc = bp_crc_update(crc, uint8_t(c));
    EXPECT_EQ(crc, 0x29B1);   // the catalogued check value of CRC-16/CCITT-FALSE
    EXPECT_EQ(bp_crc_update(bp_crc_update(crc, 0x29), 0xB1), 0) << "the receiver's register ends at 0";

    // Each step rotates the sum left by one bit, then adds the byte with end-around carry: 0xFF
    // rotates to 0xFF, plus 0x02 is 0x101, and the carry makes 0x02.
    EXPECT_EQ(bp_checksum_update(0x80, 0x00), 0x01) << "bit 7 comes back as bit 0";
    EXPECT_EQ(bp_checksum_update(0xFF, 0x02), 0x02) << "the carry out of 8 bits is added back";
    uint8_t sum = 0;
    // The check covers the number digit, the data before quoting and the closing ETX: 0x31, then
    // 0x62 + 0x4E = 0xB0, 0x61 + 0x03 = 0x64, 0xC8 + 0x03 = 0xCB. The first golden frame below
    // ends in this byte.
    for (char c : "1N\x03\x03"s)
        sum = bp_checksum_update(sum, uint8_t(c));
    EXPECT_EQ(sum, 0xCB);
}

TEST(BplusFrames, GoldenBytes)
{
    // Quoting sends a low control byte as DLE and the byte + 0x40, a high one as DLE and the byte
    // - 0x20, so 0x85 becomes DLE 0x65. In the last case the check is quoted too: 0x9A travels as
    // DLE 0x7A. The 0x91 cases share the CRC ca a9, quoted or not, because it is taken before
    // quoting.
    const struct {
        const char *name;
        int method;
        bool flag_0x91, high_quoting, all_controls;
        int sequence;
        std::string data, line;
    } cases[] = {
        {"ETX in the data travels as DLE 0x43", 0, false, false, false, 1, "N\x03"s,
         "\x10\x42\x31\x4e\x10\x43\x03\xcb"s},
        {"every default quoted byte; 0x90 unquoted", 0, false, false, false, 9, "N\x05\x10\x11\x13\x15\x90"s,
         "\x10\x42\x39\x4e\x10\x45\x10\x50\x10\x51\x10\x53\x10\x55\x90\x03\xc5"s},
        {"CRC; NUL and 0x91 unquoted by default", 1, false, false, false, 2, "N\x91\x00" "A"s,
         "\x10\x42\x32\x4e\x91\x00\x41\x03\xca\xa9"s},
        {"0x91 flagged but high quoting still off", 1, true, false, false, 2, "N\x91\x00" "A"s,
         "\x10\x42\x32\x4e\x91\x00\x41\x03\xca\xa9"s},
        {"0x91 flagged with high quoting on: DLE 0x71", 1, true, true, false, 2, "N\x91\x00" "A"s,
         "\x10\x42\x32\x4e\x10\x71\x00\x41\x03\xca\xa9"s},
        {"all controls quoted, low and high", 0, false, false, true, 3, "+\x00\x85"s,
         "\x10\x42\x33\x2b\x10\x40\x10\x65\x03\x10\x7a"s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLine line(c.method);
        auto &pb = line.pb();
        // quote.high is indexed by the byte less 0x80, so 0x11 stands for 0x91. In by_table mode
        // the flag works only together with high_quoting; all_controls quotes 0x85 with
        // high_quoting off.
        pb.quote.high[0x11] = c.flag_0x91;
        pb.high_quoting = c.high_quoting;
        pb.quoting = c.all_controls ? QuoteMode::all_controls : QuoteMode::by_table;
        bp_write_packet(pb, c.sequence, reinterpret_cast<const uint8_t *>(c.data.data()), int(c.data.size()));
        EXPECT_EQ(line.take_sent(), c.line);
    }
}

TEST(BplusRead, LineStreams)
{
    // Index 4 is the second data byte, after DLE, 'B', the digit and 'N'. Changing it leaves the
    // framing whole, so the check alone rejects the packet.
    std::string bad_crc = frame(1, "Nab", 1);
    bad_crc[4] = 'b';
    std::string bad_sum = frame(1, "Nab");
    bad_sum[4] = 'x';
    // start_sequence is the number last accepted, so the next packet in turn is one higher: from
    // 0, packet 1 is taken and 5 is out of order; from 1, packet 1 is a repeat. ENQ is answered
    // with that same last number.
    const struct {
        const char *name;
        int method, start_sequence;
        std::string line;
        int status;
        std::string data, sent;
        std::vector<int> errors;   // receive-error reports
    } cases[] = {
        {"a good packet is delivered and acknowledged", 0, 0, frame(1, "Nab"), bp_packet, "Nab", ack(1), {}},
        {"a quoted ETX is data; only the bare one ends", 0, 0, frame(1, "N\x03x"s), bp_packet, "N\x03x"s, ack(1), {}},
        {"CRC packet", 1, 4, frame(5, "N\x10\x91"s, 1), bp_packet, "N\x10\x91"s, ack(5), {}},
        {"bad CRC: NAK with code 7, the resend is taken", 1, 0, bad_crc + frame(1, "Nab", 1), bp_packet, "Nab",
         nak + ack(1), {bp_bad_crc}},
        {"bad checksum: code 6", 0, 0, bad_sum + frame(1, "Nab"), bp_packet, "Nab", nak + ack(1), {bp_bad_checksum}},
        {"a repeat is acknowledged again, not delivered", 0, 1, frame(1, "Nold") + frame(2, "Nnew"), bp_packet,
         "Nnew", ack(1) + ack(2), {}},
        {"F is taken whatever its number", 0, 0, frame(7, "FXoops"), bp_packet, "FXoops", ack(7), {}},
        {"out of order: code 8", 0, 0, frame(5, "N") + frame(1, "N1"), bp_packet, "N1", nak + ack(1),
         {bp_out_of_order}},
        {"too long: code 5, the tail's ETX is stray (4)", 0, 0, frame(1, "N" + std::string(600, 'x')) + frame(1, "Nok"),
         bp_packet, "Nok", nak + nak + ack(1), {bp_too_long, bp_stray_etx}},
        {"ENQ asks for the last acknowledgement", 0, 3, "\x05"s + frame(4, "N"), bp_packet, "N", ack(3) + ack(4), {}},
        {"a bare ENQ inside a packet abandons it", 0, 0, "\x10" "B1Na\x05"s + frame(1, "Nb"), bp_packet, "Nb",
         ack(0) + ack(1), {}},
        {"ten silences end the read with code 1", 0, 0, "", bp_read_failed, "", std::string(10, char(NAK)),
         std::vector<int>(10, bp_read_failed)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLine line(c.method);
        line.pb().sequence = c.start_sequence;
        line.feed(c.line);
        // The call returns 0 for a delivered packet as well as for a failure; pb.status tells them
        // apart.
        EXPECT_EQ(bp_read_packet(line.pb(), true, false, true, true), 0);
        EXPECT_EQ(line.pb().status, c.status);
        if (c.status == bp_packet) {
            EXPECT_EQ(received(line.pb()), c.data);
        }
        EXPECT_EQ(line.take_sent(), c.sent);
        EXPECT_EQ(line.receive_errors, c.errors);
    }
}

TEST(BplusRead, NoWaitAndStopEndAtOnce)
{
    // With the second argument false a single time-out ends the read and no NAK is sent, unlike
    // the ten NAKs of the silent case above.
    ScriptedLine idle;
    EXPECT_EQ(bp_read_packet(idle.pb(), false, false, true, true), 0);
    EXPECT_EQ(idle.timeouts(), 1);
    EXPECT_EQ(idle.take_sent(), "");

    ScriptedLine stopped;
    stopped.stop = true;
    ASSERT_EQ(send(stopped.pb(), "Nx"), 1);
    stopped.take_sent();
    EXPECT_EQ(bp_wait_acks(stopped.pb()), 0);
    EXPECT_EQ(stopped.pb().status, bp_read_failed);
    EXPECT_EQ(stopped.timeouts(), 1);
    EXPECT_EQ(stopped.take_sent(), "") << "no inquiries after an abort";
}

TEST(BplusRead, StrayAcknowledgementDeliversNothingTwice)
{
    ScriptedLine line;
    // The first packet is still in the receive buffer when the acknowledgement is read, so the
    // second call has to go on to packet 2 rather than hand over that buffer again.
    line.feed(frame(1, "Nfirst") + ack(1) + frame(2, "Nsecond"));
    ASSERT_EQ(bp_get_packet(line.pb(), false, true, true), 1);
    EXPECT_EQ(received(line.pb()), "Nfirst");
    ASSERT_EQ(bp_get_packet(line.pb(), false, true, true), 1);
    EXPECT_EQ(received(line.pb()), "Nsecond");
    line.take_sent();
    EXPECT_EQ(bp_get_packet(line.pb(), false, true, true), 0) << "a silent line delivers nothing";
}

TEST(BplusWindow, AtMostWindowPlusOneOutstanding)
{
    ScriptedLine line;
    auto &pb = line.pb();
    pb.window = 2;
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(send(pb, "N" + std::to_string(i)), 1);
    EXPECT_EQ(pb.outstanding, 3);
    EXPECT_EQ(line.timeouts(), 0) << "three went out without waiting";
    answer_with(line, {ack(2)});
    // A window of 2 let three packets go out, but this send has to read the line first. An
    // acknowledgement covers its own number and those before it, so ack(2) leaves packet 3, and
    // sending 4 makes two.
    ASSERT_EQ(send(pb, "N4"), 1);
    EXPECT_EQ(pb.outstanding, 2) << "the ack of 2 released 1 and 2";
    EXPECT_EQ(line.take_sent(), frame(1, "N1") + frame(2, "N2") + frame(3, "N3") + frame(4, "N4"));
    answer_with(line, {ack(4)});
    EXPECT_EQ(bp_wait_acks(pb), 1);
    EXPECT_EQ(pb.outstanding, 0);
    EXPECT_EQ(line.live_blocks(), 3) << "only the block and its two buffers are left";
}

TEST(BplusWindow, NakLeadsToInquiryAndResend)
{
    ScriptedLine line;
    auto &pb = line.pb();
    pb.window = 2;
    ASSERT_EQ(send(pb, "Na"), 1);
    ASSERT_EQ(send(pb, "Nb"), 1);
    line.take_sent();
    // The NAK sets off an inquiry of two ENQs, each answered once. Acknowledging 0 says that
    // nothing arrived, so both packets go out again in order, and ack(2) settles them together.
    answer_with(line, {nak, ack(0) + ack(0), ack(2)});
    EXPECT_EQ(bp_wait_acks(pb), 1);
    EXPECT_EQ(line.take_sent(), enq2 + frame(1, "Na") + frame(2, "Nb"));
    // Code 0 is the report for a NAK, where a silence reports bp_read_failed. The braces make a
    // list of one element, not an empty list.
    EXPECT_EQ(line.transmit_errors, std::vector<int>{0});
}

TEST(BplusWindow, InquiryAnswerReleasesWhatArrived)
{
    ScriptedLine line;
    auto &pb = line.pb();
    pb.window = 2;
    ASSERT_EQ(send(pb, "Na"), 1);
    ASSERT_EQ(send(pb, "Nb"), 1);
    line.take_sent();
    // Silence, then the far end says it has packet 1: only packet 2 goes out again.
    answer_with(line, {"", ack(1) + ack(1), ack(2)});
    EXPECT_EQ(bp_wait_acks(pb), 1);
    EXPECT_EQ(line.take_sent(), enq2 + frame(2, "Nb"));
    EXPECT_EQ(line.transmit_errors, std::vector<int>{bp_read_failed});
}

TEST(BplusWindow, PacketsWhileOursWaitReportOverrun)
{
    ScriptedLine line;
    auto &pb = line.pb();
    // Both directions share one counter: our packet takes number 1, so the far end's packets
    // follow as 2, 3 and 4 and move pb.sequence on.
    ASSERT_EQ(send(pb, "Na"), 1);
    line.feed(frame(2, "Nx") + frame(3, "Ny") + frame(4, "Nz"));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(bp_get_packet(pb, false, true, true), 1);
    line.take_sent();
    answer_with(line, {ack(1) + ack(1)});
    // The inquiry's answer acknowledges packet 1 instead: nothing is left to resend.
    pb.sequence = 1;
    EXPECT_EQ(bp_wait_acks(pb), 1);
    EXPECT_EQ(line.transmit_errors, std::vector<int>{bp_overrun});
    EXPECT_EQ(line.take_sent(), enq2);
}

TEST(BplusFailure, WaitsForOutstandingThenSendsOutsideTheWindow)
{
    ScriptedLine line;
    auto &pb = line.pb();
    ASSERT_EQ(send(pb, "Na"), 1);
    line.take_sent();
    answer_with(line, {ack(1), ack(2)});
    bp_send_failure(pb, 'A', "Transfer cancelled");
    EXPECT_EQ(line.take_sent(), frame(2, "FATransfer cancelled"));
    EXPECT_EQ(pb.sequence, 1) << "the failure packet does not advance the counter";
    EXPECT_EQ(pb.outstanding, 0);
}

TEST(BplusReplies, EnqAndIdentification)
{
    ScriptedLine line(1);
    line.pb().sequence = 6;
    bp_enq_reply(line.pb());
    EXPECT_EQ(line.take_sent(), "\x10++\x10" "0"s);
    EXPECT_EQ(line.pb().check_method, 0) << "the reply resets the block";

    line.pb().send_ahead_wanted = false;
    bp_enq_reply(line.pb());
    EXPECT_EQ(line.take_sent(), "\x10" "0"s);

    line.pb().check_method = 1;
    bp_ident_reply(line.pb());
    EXPECT_EQ(line.take_sent(), "#IBX,AC,CA,SS7o,PB,PX,+83\r");
    EXPECT_EQ(line.pb().check_method, 1);
}

TEST(BplusQuoting, DefaultQuoteLevelByte)
{
    // -1 adds nothing to the default table. The byte is not the level itself: level 0 is sent as 1
    // and level 1 as 0, while 2 and 3 stand for themselves.
    const struct { const char *name; int low, high; int dq; } cases[] = {
        {"default set: level 0", -1, -1, 1},
        {"NUL: level 1", 0x00, -1, 0},
        {"0x91: level 2", -1, 0x11, 2},
        {"0x01: level 3", 0x01, -1, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QuoteTable t = bp_default_quote_table();
        if (c.low >= 0)
            t.low[size_t(c.low)] = true;
        if (c.high >= 0)
            t.high[size_t(c.high)] = true;
        EXPECT_EQ(bp_default_quote_byte(t), c.dq);
    }
    EXPECT_EQ(bp_unquote(0x43), 0x03);
    EXPECT_EQ(bp_unquote(0x71), 0x91);
}

TEST(BplusNegotiate, FullHostParameters)
{
    ScriptedLine line;
    auto &pb = line.pb();
    const std::string host = "\x2b\x01\x01\x08\x01\x01\x00\x14\x00\xd4\x00\x00\x00\x40\x00\x02\x00\x01"s;
    line.feed(frame(1, host));
    // With the last argument false the host's packet gets no DLE digit. Our '+' packet is the
    // answer to it, so the expected bytes begin with packet 2.
    ASSERT_EQ(bp_get_packet(pb, false, true, false), 1);
    answer_with(line, {ack(2)});
    ASSERT_EQ(bp_negotiate(pb), 1);
    // Our '+' packet, every control quoted: WS 2, WR 2, BS 4, CM 1, DQ 1, TL 0, the default set, DR 2, UR 0, FI 1
    EXPECT_EQ(line.take_sent(),
              "\x10\x42\x32\x2b\x10\x42\x10\x42\x10\x44\x10\x41\x10\x41\x10\x40\x10\x54\x10\x40\xd4\x10\x40\x10\x40"
              "\x10\x40\x10\x40\x10\x40\x10\x42\x10\x40\x10\x41\x03\x10\x46"s);
    // The smaller offer wins: a window of 1 from our 2 and the host's 1, a block size of 4 from
    // our 4 and the host's 8. The buffer adds one byte for the type letter.
    EXPECT_EQ(pb.window, 1);
    EXPECT_EQ(pb.check_method, 1);
    EXPECT_EQ(pb.buffer_size, 4 * 128 + 1);
    EXPECT_EQ(pb.download_resume, 2);
    EXPECT_EQ(pb.file_information, 1);
    EXPECT_TRUE(pb.high_quoting);
    EXPECT_TRUE(pb.quote.high[0x11]) << "the host's quote set is added";
    EXPECT_EQ(pb.quoting, QuoteMode::by_table);
    EXPECT_EQ(line.live_blocks(), 3) << "the old buffers were freed";
}

TEST(BplusNegotiate, ShortHostPackets)
{
    // A parameter the host leaves out counts as 0, so no CRC, no window and no resume. Block size
    // is the exception and stays at our 4, which gives 513.
    const struct {
        const char *name;
        std::string host;
        int window, method, buffer_size;
    } cases[] = {
        {"window and block size only: checksum stays", "+\x01\x01\x02"s, 1, 0, 2 * 128 + 1},
        {"no block size: ours is kept", "+"s, 0, 0, 513},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLine line;
        auto &pb = line.pb();
        line.feed(frame(1, c.host));
        ASSERT_EQ(bp_get_packet(pb, false, true, false), 1);
        answer_with(line, {ack(2)});
        ASSERT_EQ(bp_negotiate(pb), 1);
        EXPECT_EQ(pb.window, c.window);
        EXPECT_EQ(pb.check_method, c.method);
        EXPECT_EQ(pb.buffer_size, c.buffer_size);
        EXPECT_EQ(pb.download_resume, 0);
        std::string sent = line.take_sent();
        // Each small value is a DLE pair: after DLE, 'B', the digit and '+', the pairs at 4, 6, 8
        // and 10 hold WS, WR, BS and CM, and DQ is at 12. The length is asserted first because
        // substr throws when its start lies past the end.
        ASSERT_GT(sent.size(), 14u);
        EXPECT_EQ(sent.substr(12, 2), "\x10\x41"s) << "DQ 1 for the default set";
    }
}

TEST(BplusNegotiate, UnansweredExchangeFails)
{
    ScriptedLine line;
    auto &pb = line.pb();
    line.feed(frame(1, "+\x02\x02\x04\x01"s));
    ASSERT_EQ(bp_get_packet(pb, false, true, false), 1);
    // No reply is scripted, so the '+' packet stays unacknowledged through ten time-outs. The
    // parameters take effect only after the acknowledgement, while the quoting mode goes back even
    // on this path.
    EXPECT_EQ(bp_negotiate(pb), 0);
    EXPECT_EQ(pb.check_method, 0) << "nothing is applied";
    EXPECT_EQ(pb.quoting, QuoteMode::by_table);
    EXPECT_EQ(line.transmit_errors.size(), 10u);
}
