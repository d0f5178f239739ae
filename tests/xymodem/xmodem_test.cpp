// XMODEM engines against a scripted far end: blocks, checks, retries, cancels and aborts.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "tests/support/recording_report.h"
#include "tests/support/test_dir.h"
#include "platform/file_mode.h"
#include "tests/xymodem/scripted_peer.h"
#include "transfer/xymodem/engine.h"
#include "transfer/xymodem/files.h"
#include "transfer/xymodem/framing.h"
#include "transfer/xymodem/xymodem.h"

using namespace xymodem;
using transfer::result_number;
namespace fs = std::filesystem;

namespace {

// Builds the exact bytes of one block, so a test can script it as a far end's reply or expect it
// in what an engine sent. Data shorter than the size is filled up with NULs, which is why tests
// can pass the bare text. The receive tests feed these blocks through a StepLine, and the send
// tests compare the line's record with them byte for byte.
std::string block(uint8_t number, const std::string &data, int size, bool crc)
{
    auto b = build_block(number, std::span(reinterpret_cast<const uint8_t *>(data.data()), data.size()), size, crc);
    return std::string(b.begin(), b.end());
}

// Turns a control byte into a string of length one, so replies can be joined with +, even for a
// zero byte, which a C string would drop.
std::string ch(uint8_t c) { return std::string(1, char(c)); }

// A missing file reads as an empty string, so tests that care whether the file is there ask
// fs::exists instead.
std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets a new fixture, and with it an empty report and its own directory. Inside one test
// the report collects events from all transfers, so later checks look at its last entry.
class Xmodem : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        dir = fresh_test_dir("orx-xm-");
        // This is a global that one test switches off, so it is set again before every test.
        overwrite_existing = true;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char *leaf) const { return (dir / leaf).string(); }
    // Runs the engine and reduces its outcome to the number the tests compare: 1 for a complete
    // file, 0 for a failure, -1 for an abort or lost carrier.
    int receive(StepLine &line, const char *leaf, bool crc)
    {
        return result_number(receive_xmodem(line, report, path(leaf).c_str(), crc));
    }
    int send(StepLine &line, const char *leaf, int block_size)
    {
        return result_number(send_xmodem(line, report, path(leaf).c_str(), block_size));
    }
    transfer_test::RecordingReport report;
    // The temporary stream closes at the end of the statement, so the data is in the file before
    // an engine opens it. An existing file is replaced.
    void write(const char *leaf, const std::string &data) const { std::ofstream(dir / leaf, std::ios::binary) << data; }
};

// Fills a small block exactly, so no padding follows it.
const std::string text_a(128, 'a');
// The length 7 is given because the literal begins with NUL. The payload holds bytes that are SOH,
// EOT and CAN outside a block, including a run of 200 CANs, and the receiver must store them as
// data.
const std::string noisy = std::string("\x00\x0d\x18\x1a\xff\x01\x04", 7) + std::string(200, '\x18');

TEST_F(Xmodem, ReceiveKeepsGoodBlocksAndRejectsBadOnes)
{
    const std::string b1 = block(1, text_a, 128, true), b2 = block(2, noisy, 1024, true);
    std::string damaged = b2;
    // Index 10 lies past the three header bytes, so this changes payload byte 7 from 0x18 to 0x58.
    // The header stays valid and the CRC alone can show the damage.
    damaged[10] ^= 0x40;
    StepLine line({
        {1, b1},                       // 'C' -> block 1
        {1, damaged},                  // ACK -> block 2, damaged
        {1, b2},                       // NAK -> block 2
        {1, b2},                       // ACK -> block 2 again (our ACK lost): acknowledged, not written
        {1, ch(EOT)},                  // ACK -> EOT
        {1, ch(EOT)},                  // NAK -> EOT again
    });
    EXPECT_EQ(receive(line, "got", true), 1);
    // One answer per step: the repeated block 2 gets a second ACK, and the first EOT gets a NAK,
    // so that a stray EOT byte cannot end the file.
    EXPECT_EQ(line.sent, "C" + ch(ACK) + ch(NAK) + ch(ACK) + ch(ACK) + ch(NAK) + ch(ACK));
    std::string expected = text_a + noisy;
    // XMODEM carries no length, so padding stays in the file: 128 + 207 bytes of data become 1152.
    expected.resize(128 + 1024, '\0');
    EXPECT_EQ(read_file(path("got")), expected);
    // Not read-only: the mode every new file gets.
    EXPECT_EQ(fs::status(path("got")).permissions() & fs::perms::all, fs::perms(0666 & ~file_creation_mask()));
}

TEST_F(Xmodem, ReceiveFailures)
{
    // A flags value of 4 asks for CRC, which makes the opening request 'C' instead of NAK. The
    // tail is the end of what the receiver sent: after the sender's CAN it adds nothing to its
    // first NAK.
    const struct { const char *name; int16_t flags; std::vector<PeerStep> steps; int16_t result; std::string sent_tail; } cases[] = {
        {"CAN from the sender", 0, {{1, ch(CAN)}}, 0, ch(NAK)},
        {"silence: ten re-requests then one CAN", 4, {}, 0, std::string(10, 'C') + ch(CAN)},
        {"garbage headers: NAKs then one CAN", 0, {{1, "xxxxxxxxxxxx"}}, 0, ch(NAK) + ch(CAN)},
        {"wrong block number", 0, {{1, block(2, "x", 128, false) + block(2, "x", 128, false)}}, 0, ch(CAN)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StepLine line(c.steps);
        EXPECT_EQ(receive(line, "f", c.flags == 4), c.result);
        EXPECT_TRUE(line.sent.ends_with(c.sent_tail)) << line.sent.size();
        EXPECT_FALSE(fs::exists(path("f")));           // nothing that looks like a file is left
    }
}

TEST_F(Xmodem, ReceiveRefusesReadOnlyAndExistingFiles)
{
    write("ro", "old");
    fs::permissions(path("ro"), fs::perms::owner_read);
    {
        StepLine line({});
        EXPECT_EQ(receive(line, "ro", false), 0);
        // The file is opened before the line is used, so a refusal leaves the far end without even
        // a start-up character.
        EXPECT_TRUE(line.sent.empty());
        EXPECT_EQ(report.events, std::vector<std::string>{"warning XMODEM: Unable to Open File!"});
    }
    EXPECT_EQ(read_file(path("ro")), "old");
    write("plain", "old");
    overwrite_existing = false;
    StepLine line({});
    EXPECT_EQ(receive(line, "plain", false), 0);
    EXPECT_EQ(read_file(path("plain")), "old");
}

TEST_F(Xmodem, AbortAndCarrierLoss)
{
    {
        StepLine line({{1, block(1, "x", 128, true)}});
        // A user's abort tells the sender with two CANs and removes the partial file.
        line.abort_value = 1;
        EXPECT_EQ(receive(line, "a", true), -1);
        EXPECT_TRUE(line.sent.ends_with(ch(CAN) + ch(CAN)));
        EXPECT_FALSE(fs::exists(path("a")));
    }
    StepLine line({});
    // With the carrier gone nobody can hear a CAN, so none is sent, though the result is -1 as for
    // a user's abort.
    line.abort_value = -1;
    EXPECT_EQ(receive(line, "b", true), -1);
    EXPECT_EQ(line.sent.find(char(CAN)), std::string::npos);
    EXPECT_EQ(report.events.back(), "stop Xmodem: Carrier Lost!");
}

// The entries on the serial port show the engine's boxes as the dialogs always have.
TEST_F(Xmodem, OnThePortBoxesAreTheDialogs)
{
    {
        PeerLine line({});
        EXPECT_EQ(xmodem_recv(no_window, dir.string().c_str(), 0), 0);     // a directory cannot be received into
        // ASSERT rather than EXPECT, because the next lines index the list and must not run on an
        // empty one.
        ASSERT_EQ(headless::message_boxes().size(), 1u);
        EXPECT_EQ(headless::message_boxes()[0].text, "Unable to Open File!");
        EXPECT_EQ(headless::message_boxes()[0].title, "XMODEM");
    }
    PeerLine line({});
    line.peer->carrier_on = false;
    xfer_watch_carrier = true;
    EXPECT_EQ(xmodem_recv(no_window, path("b").c_str(), 4), -1);
    ASSERT_FALSE(headless::message_boxes().empty());
    EXPECT_EQ(headless::message_boxes().back().text, "Carrier Lost!");
    EXPECT_EQ(headless::message_boxes().back().title, "Xmodem");
}

// A line that takes nothing more (a host that stopped reading) ends a send at the first write it
// refuses, instead of a retry per block; on the port that is one "Transmit Buffer Full!".
TEST_F(Xmodem, SendersStopWhenTheLineTakesNothing)
{
    // 5000 bytes need five large blocks, so a sender that went on after a refusal would show up in
    // the count.
    write("src", std::string(5000, 'f'));
    const std::string src = path("src");
    const struct { const char *name; std::function<int(StepLine &)> send; } cases[] = {
        {"XMODEM", [&](StepLine &line) { return result_number(send_xmodem(line, report, src.c_str(), 1024)); }},
        {"YMODEM", [&](StepLine &line) { return result_number(send_ymodem(line, report, no_window, src.c_str(), true, 1024)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StepLine line({}, "C");
        line.refuses = true;
        EXPECT_EQ(c.send(line), 0);
        // A single refused write also means that no CAN is tried afterwards on the blocked line.
        EXPECT_EQ(line.refused, 1);
        EXPECT_EQ(line.sent, "");
    }
    PeerLine line({}, "C");
    line.peer->accept_limit = 0;
    EXPECT_EQ(xmodem_send(no_window, src.c_str(), 1024), 0);
    const auto &boxes = headless::message_boxes();
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(), [](const auto &b) { return b.text == "Transmit Buffer Full!"; }), 1);
}

TEST_F(Xmodem, SendBlocksPaddingAndWrap)
{
    const struct { const char *name; std::string data; int16_t size; uint8_t start; } cases[] = {
        {"130 bytes, small, checksum", std::string(130, 'q'), 128, NAK},
        {"exactly two small blocks, CRC", std::string(256, 'r'), 128, 'C'},
        {"empty file sends only EOT", "", 1024, 'C'},
        {"300 small blocks wrap the number", std::string(300 * 128, 's'), 128, 'C'},
        {"large blocks", noisy + std::string(2000, '\xff'), 1024, 'C'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write("src", c.data);
        // Rounds up: 130 bytes in blocks of 128 give 2, and an empty file gives 0, which leaves
        // EOT as the whole transfer.
        const int block_size = c.size, blocks = int((c.data.size() + block_size - 1) / block_size);
        const bool crc = c.start == 'C';
        // Three header bytes, the payload, then two bytes of CRC or one of checksum: 133 or 132
        // for a small block. The step must match this, or the ACK would come at the wrong moment.
        const size_t block_bytes = 3 + block_size + (crc ? 2 : 1);
        std::vector<PeerStep> steps;
        for (int i = 0; i < blocks; ++i)
            steps.push_back({block_bytes, ch(ACK)});
        steps.push_back({1, ch(ACK)});   // EOT
        StepLine line(steps, ch(c.start));
        EXPECT_EQ(send(line, "src", c.size), 1);
        std::string expected;
        // Numbers start at 1 and wrap through 0: the 256th block is number 0 and the 300th is 44.
        // The last substr may return less than a block, which is then padded.
        for (int i = 0; i < blocks; ++i)
            expected += block(uint8_t(i + 1), c.data.substr(size_t(i) * block_size, block_size), block_size, crc);
        EXPECT_EQ(line.sent, expected + ch(EOT));
    }
}

TEST_F(Xmodem, SendRetriesThenCancels)
{
    write("src", "hello");
    const std::string b1 = block(1, "hello", 128, true);
    // Exactly ten refusals are scripted, and an eleventh copy of the block would break the
    // comparison below.
    std::vector<PeerStep> steps(10, PeerStep{b1.size(), ch(NAK)});
    StepLine line(steps, "C");
    EXPECT_EQ(send(line, "src", 128), 0);
    std::string expected;
    for (int i = 0; i < 10; ++i)
        expected += b1;
    EXPECT_EQ(line.sent, expected + ch(CAN));      // the identical block ten times, one CAN
}

TEST_F(Xmodem, SendStartupFailures)
{
    write("src", "x");
    const struct { const char *name; std::string first; int16_t result; } cases[] = {
        {"no start-up character", "", 0},
        {"wrong start-up character", "Z", 0},
        {"CAN after a block", "C", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The CAN is due after 133 bytes, one small CRC block. Without a 'C' at the start no block
        // goes out, so the first two cases never reach it.
        StepLine line({{133, ch(CAN)}}, c.first);
        EXPECT_EQ(send(line, "src", 128), c.result);
        // The "C" case is exempt because there the receiver cancelled, and the sender's own last
        // bytes are left open.
        EXPECT_TRUE(line.sent.ends_with(ch(CAN)) || c.first == "C");
    }
    StepLine line({});
    EXPECT_EQ(send(line, "missing", 128), 0);
    EXPECT_EQ(report.events.back(), "warning XMODEM: Unable to Open File!");
}

}  // namespace
