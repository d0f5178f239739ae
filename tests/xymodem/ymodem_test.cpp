// YMODEM engines against a scripted far end: block 0, batches, lengths, names, streaming.
#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/recording_report.h"
#include "tests/support/test_dir.h"
#include "platform/file_mode.h"
#include "tests/xymodem/scripted_peer.h"
#include "transfer/received_file.h"
#include "transfer/xymodem/engine.h"
#include "transfer/xymodem/files.h"
#include "transfer/xymodem/framing.h"

using namespace xymodem;
using transfer::result_number;
namespace fs = std::filesystem;

namespace {

// YMODEM blocks here always carry a CRC, so unlike the XMODEM helper this one has no choice of
// check. Tests use it to script a sender's blocks for the receiver and to check what the sender
// put on the line. Short data is padded to the block size, and the length announced in block 0
// tells the receiver where to cut.
std::string block(uint8_t number, const std::string &data, int size)
{
    auto b = build_block(number, std::span(reinterpret_cast<const uint8_t *>(data.data()), data.size()), size, true);
    return std::string(b.begin(), b.end());
}
// Block 0 holds the name, a NUL and the file's numbers. Text over 128 bytes moves to a 1024-byte
// block, as the case with endless digits needs, and an empty text makes the block that ends a
// batch.
std::string header(const std::string &block0_text)
{
    return block(0, block0_text, block0_text.size() > 128 ? 1024 : 128);
}
std::string ch(uint8_t c) { return std::string(1, char(c)); }

std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Received files go to the "in" subdirectory, while the files to send lie directly in dir. The
// report and directory are new for each test.
class Ymodem : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        dir = fresh_test_dir("orx-ym-");
        fs::create_directories(dir / "in");
        overwrite_existing = true;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string in() const { return (dir / "in").string(); }
    int receive(StepLine &line, bool streaming)
    {
        return result_number(receive_ymodem(line, report, in().c_str(), streaming));
    }
    // With spec_typed true the name is a file or pattern to send; with false it is a list file
    // holding one path per line.
    int send(StepLine &line, const std::string &name, bool spec_typed, int block_size)
    {
        return result_number(send_ymodem(line, report, no_window, name.c_str(), spec_typed, block_size));
    }
    transfer_test::RecordingReport report;
};

// Keeps the read, write and execute bits, so that special mode bits do not disturb a comparison.
fs::perms mode_of(const fs::path &p) { return fs::status(p).permissions() & fs::perms::all; }
fs::perms less_umask(unsigned bits) { return fs::perms(bits & ~file_creation_mask()); }
// The epoch of file times differs between standard libraries, so the stamp is converted to system
// time before seconds since 1970 are counted.
long long stamp_of(const fs::path &p)
{
    auto stamp = fs::file_time_type::clock::to_sys(fs::last_write_time(p));
    return std::chrono::duration_cast<std::chrono::seconds>(stamp.time_since_epoch()).count();
}

TEST_F(Ymodem, ReceiveBatchCutsToLengthStampsTimeAndKeepsNamesInside)
{
    const std::string data1(1100, 'x'), data2 = "short";
    using namespace std::string_literals;
    // The literals are split after \0 because "\01100" would be read as an octal escape, and the s
    // suffix keeps the text behind the NUL. The steps wait for 2 bytes where the receiver answers
    // ACK and 'C', and for 1 where it answers with a single byte.
    StepLine line({
        {1, header("../../Escape.TXT\0" "1100 1234567 100750"s)},   // 'C'
        {2, block(1, data1.substr(0, 1024), 1024)},          // ACK 'C'
        {1, block(2, data1.substr(1024), 128)},
        {1, ch(EOT)},
        {1, ch(EOT)},                                        // after the NAK of the first EOT
        {2, header("C:\\DOS\\A Very-Long_Name.tar.gz\0" "5"s)},  // ACK 'C'
        {2, block(1, data2, 128)},
        {1, ch(EOT)},
        {1, ch(EOT)},
        {2, header(""s)},                                    // end of batch
    });
    EXPECT_EQ(receive(line, false), 1);
    // The two blocks bring 1024 + 128 bytes, and the announced 1100 cuts off the last 52, which
    // are padding.
    EXPECT_EQ(read_file(dir / "in" / "Escape.TXT"), data1);
    EXPECT_EQ(read_file(dir / "in" / "A Very-Long_Name.tar.gz"), data2);
    EXPECT_FALSE(fs::exists(dir / "Escape.TXT"));
    // The time field is octal: 1234567 means 342391 seconds after 1970.
    EXPECT_EQ(stamp_of(dir / "in" / "Escape.TXT"), 01234567);
    // The sender's mode, or 0666 when it announced none, less the umask, as rb does.
    EXPECT_EQ(mode_of(dir / "in" / "Escape.TXT"), less_umask(0750));
    EXPECT_EQ(mode_of(dir / "in" / "A Very-Long_Name.tar.gz"), less_umask(0666));
    EXPECT_TRUE(line.sent.ends_with(ch(ACK)));
}

// Numbers in block 0 come from the far end: absurd ones are clamped, never overflow.
TEST_F(Ymodem, ReceiveClampsAbsurdAnnouncements)
{
    using namespace std::string_literals;
    // A stamp of 0 marks the case that must fail; the others must succeed with the given file
    // time.
    const struct { const char *name; std::string info; long long stamp; } cases[] = {
        {"a time beyond what a file time holds", "5 7777777777777777777777777777"s, latest_file_time},
        {"a time just past the year 2262", "5 104000000000"s, latest_file_time},
        {"digits without end in every field", "5" + std::string(60, '9') + " " + std::string(60, '7'), 0},
        {"a mode with more than permission bits", "5 1234567 77777777777777"s, 01234567},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses the same file name, so a file left by the one before could satisfy the
        // checks.
        fs::remove_all(dir / "in");
        fs::create_directories(dir / "in");
        const std::string name = "t.bin\0"s + c.info;
        StepLine line({{1, header(name)}, {2, block(1, "short", 128)}, {1, ch(EOT)}, {1, ch(EOT)}, {2, header(""s)}});
        const int result = receive(line, false);
        // The length field has 61 digits, and even when clamped it stays far above the 5 bytes
        // sent, so the transfer counts as incomplete.
        if (c.stamp == 0) {
            EXPECT_EQ(result, 0);                  // an absurd length is longer than what came
            continue;
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(read_file(dir / "in" / "t.bin"), "short");
        EXPECT_EQ(stamp_of(dir / "in" / "t.bin"), c.stamp);
    }
}

TEST_F(Ymodem, ReceiveFailuresKeepOnlyWhatTheSenderLeftUnfinished)
{
    using namespace std::string_literals;
    const std::string good_header = header("part.bin\0" "2048"s);
    std::string damaged = block(1, std::string(1024, 'd'), 1024);
    // Byte 50 is in the payload, so one 'd' becomes 'e' while the header stays valid and the CRC
    // fails.
    damaged[50] ^= 1;
    // The sender's own CAN removes the file and gets no reply, so the receiver's last byte is
    // still 'C'. When the receiver gives up it sends two CANs and keeps what it has, even an empty
    // file. Streaming has no way to ask for a block again, so one damaged block is enough. The bad
    // name never mentions part.bin, so nothing can be kept there.
    const struct { const char *name; bool streaming; std::vector<PeerStep> steps; std::string tail; bool kept; } cases[] = {
        {"CAN in the data", 0, {{1, good_header}, {2, ch(CAN)}}, "C", false},
        {"streaming: a damaged block ends it", 1, {{1, good_header}, {1, damaged}}, ch(CAN) + ch(CAN), true},
        {"a name that is no name", 0, {{1, header("a/..\0"s)}}, ch(CAN) + ch(CAN), false},
        {"EOT before any data", 0, {{1, good_header}, {2, ch(EOT)}, {1, ch(EOT)}}, ch(CAN) + ch(CAN), true},
        {"a file far shorter than announced", 0,
         {{1, good_header}, {2, block(1, std::string(1024, 's'), 1024)}, {1, ch(EOT)}, {1, ch(EOT)}},
         ch(CAN) + ch(CAN), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "in");
        fs::create_directories(dir / "in");
        StepLine line(c.steps);
        EXPECT_EQ(receive(line, c.streaming), 0);
        EXPECT_TRUE(line.sent.ends_with(c.tail));
        EXPECT_EQ(fs::exists(dir / "in" / "part.bin"), c.kept);
    }
}

TEST_F(Ymodem, SendAnnouncesFilesAndShortensTheLastBlock)
{
    // 1100 bytes make one large block and 76 left over, which fit a small one. The second file is
    // empty and goes from block 0 straight to EOT.
    const std::string data1(1024 + 76, 'p'), data2 = "";
    std::ofstream(dir / "REPORT.TXT", std::ios::binary) << data1;
    std::ofstream(dir / "empty", std::ios::binary) << data2;
    const std::string list = (dir / "FL1").string();
    std::ofstream(list) << (dir / "REPORT.TXT").string() << "\n" << (dir / "empty").string() << "\n";

    const size_t small = 3 + 128 + 2, large = 3 + 1024 + 2;
    // Block 0 and EOT are answered with ACK and 'C', since the sender needs a fresh request before
    // the next part, while a data block needs the ACK alone.
    StepLine line({
        {small, ch(ACK) + "C"},       // block 0 of REPORT.TXT
        {large, ch(ACK)},
        {small, ch(ACK)},             // the last 76 bytes in a 128-byte block
        {1, ch(ACK) + "C"},           // EOT
        {small, ch(ACK) + "C"},       // block 0 of the empty file
        {1, ch(ACK) + "C"},           // its EOT
        {small, ch(ACK)},             // end of batch
    }, "C");
    EXPECT_EQ(send(line, list, false, 1024), 1);

    const std::string &sent = line.sent;
    // Stops here on a short record, because substr throws when its start lies past the end.
    ASSERT_GE(sent.size(), small);
    // The third byte is the complement of the block number, 0xFF for 0.
    EXPECT_EQ(sent.substr(0, 3), ch(SOH) + ch(0) + ch(0xFF));
    // The 16 bytes are 10 of name, the NUL and "1100 " with its space, so the name goes out
    // without its directory and with its case kept.
    EXPECT_EQ(sent.substr(3, 16), std::string("REPORT.TXT\0" "1100 ", 16));
    EXPECT_EQ(sent.substr(small, large), block(1, data1.substr(0, 1024), 1024));
    EXPECT_EQ(sent.substr(small + large, small), block(2, data1.substr(1024), 128));
    EXPECT_EQ(sent.substr(small + large + small, 1), ch(EOT));
    // A block 0 without a name tells the receiver that no more files follow.
    EXPECT_EQ(sent.substr(sent.size() - small), block(0, "", 128));
}

// A receiver that has gone, its host echoing what arrives, must not keep the sender forever.
TEST_F(Ymodem, SendGivesUpOnAReceiverThatNeverAccepts)
{
    std::ofstream(dir / "f", std::ios::binary) << std::string(100, 'e');
    const std::string spec = (dir / "f").string();
    const size_t small = 3 + 128 + 2;
    // Twelve echoes are more than the ten tries allowed, so the sender stops by its own count and
    // not because the line fell silent.
    const std::vector<PeerStep> echo(12, PeerStep{small, "x"});
    // The steps in "before" bring the sender to the point where acceptance ends. A refused data
    // block fails the transfer, but a refused end of batch still counts as success: three tries
    // and no CAN.
    const struct { const char *name; std::vector<PeerStep> before; int result; size_t blocks_after; std::string tail; } cases[] = {
        {"a data block: ten tries, then cancelled", {{small, ch(ACK) + "C"}}, 0, 10, ch(CAN) + ch(CAN)},
        {"the end of the batch: the files are there", {{small, ch(ACK) + "C"}, {small, ch(ACK)}, {1, ch(ACK) + "C"}}, 1, 3, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PeerStep> steps = c.before;
        steps.insert(steps.end(), echo.begin(), echo.end());
        StepLine line(steps, "C");
        EXPECT_EQ(send(line, spec, true, 128), c.result);
        size_t before = 0;
        for (const auto &step : c.before)
            before += step.after;
        // The accepted bytes, the repeats and the tail add up to 133 + 1330 + 2 = 1465 in the
        // first case and 267 + 399 + 0 = 666 in the second.
        EXPECT_EQ(line.sent.size(), before + c.blocks_after * small + c.tail.size());
        EXPECT_TRUE(line.sent.ends_with(c.tail));
    }
}

TEST_F(Ymodem, StreamingSendDoesNotWait)
{
    std::ofstream(dir / "f", std::ios::binary) << std::string(3000, 'g');
    const size_t small = 3 + 128 + 2, large = 3 + 1024 + 2;
    // The second reply waits for all three data blocks and the EOT, so a sender that paused for an
    // ACK after any block would never get one. The 3000 bytes end with 952, too many for a small
    // block.
    StepLine line({
        {small, "G"},                                   // block 0 taken without an ACK
        {large * 3 + 1, ch(ACK) + "G"},                 // three data blocks and EOT

    }, "G");
    const std::string spec = (dir / "f").string();
    EXPECT_EQ(send(line, spec, true, 1024), 1);
    // The last small block ends the batch, and the script has no answer for it, so a streaming
    // send succeeds without one.
    EXPECT_EQ(line.sent.size(), small + 3 * large + 1 + small);
}

TEST_F(Ymodem, SendNothingToSend)
{
    StepLine line({}, "C");
    const std::string spec = (dir / "*.none").string();
    EXPECT_EQ(send(line, spec, true, 128), 0);
    // The receiver has already asked with 'C', so two CANs release it when the pattern matches no
    // file.
    EXPECT_EQ(line.sent, ch(CAN) + ch(CAN));
}

}  // namespace
