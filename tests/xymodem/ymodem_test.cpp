// YMODEM engines against a scripted far end: block 0, batches, lengths, names, streaming.
#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/xymodem/scripted_peer.h"
#include "transfer/xymodem/files.h"
#include "transfer/xymodem/framing.h"
#include "transfer/xymodem/xymodem.h"

using namespace xymodem;
namespace fs = std::filesystem;

namespace {

std::string block(uint8_t number, const std::string &data, int size)
{
    auto b = build_block(number, std::span(reinterpret_cast<const uint8_t *>(data.data()), data.size()), size, true);
    return std::string(b.begin(), b.end());
}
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

class Ymodem : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("orx-ym-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir / "in");
        overwrite_existing = true;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string in() const { return (dir / "in").string(); }
};

TEST_F(Ymodem, ReceiveBatchCutsToLengthStampsTimeAndKeepsNamesInside)
{
    const std::string data1(1100, 'x'), data2 = "short";
    using namespace std::string_literals;
    PeerLine line({
        {1, header("../../Escape.TXT\0" "1100 1234567"s)},   // 'C'
        {2, block(1, data1.substr(0, 1024), 1024)},          // ACK 'C'
        {1, block(2, data1.substr(1024), 128)},
        {1, ch(EOT)},
        {1, ch(EOT)},                                        // after the NAK of the first EOT
        {2, header("C:\\DOS\\averylongname.text\0" "5"s)},  // ACK 'C'
        {2, block(1, data2, 128)},
        {1, ch(EOT)},
        {1, ch(EOT)},
        {2, header(""s)},                                    // end of batch
    });
    EXPECT_EQ(ymodem_recv(no_window, in().c_str(), 0), 1);
    EXPECT_EQ(read_file(dir / "in" / "escape.txt"), data1);
    EXPECT_EQ(read_file(dir / "in" / "averylon.tex"), data2);
    EXPECT_FALSE(fs::exists(dir / "Escape.TXT"));
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));
    auto stamp = fs::file_time_type::clock::to_sys(fs::last_write_time(dir / "in" / "escape.txt"));
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(stamp.time_since_epoch()).count(), 01234567);
    EXPECT_TRUE(line.peer->sent.ends_with(ch(ACK)));
}

TEST_F(Ymodem, ReceiveFailuresLeaveNoPartialFile)
{
    using namespace std::string_literals;
    const std::string good_header = header("part.bin\0" "2048"s);
    std::string damaged = block(1, std::string(1024, 'd'), 1024);
    damaged[50] ^= 1;
    const struct { const char *name; int16_t streaming; std::vector<PeerStep> steps; std::string tail; } cases[] = {
        {"CAN in the data", 0, {{1, good_header}, {2, ch(CAN)}}, "C"},
        {"streaming: a damaged block ends it", 1, {{1, good_header}, {1, damaged}}, ch(CAN) + ch(CAN)},
        {"a name that is no name", 0, {{1, header("a/..\0"s)}}, ch(CAN) + ch(CAN)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PeerLine line(c.steps);
        EXPECT_EQ(ymodem_recv(no_window, in().c_str(), c.streaming), 0);
        EXPECT_TRUE(line.peer->sent.ends_with(c.tail));
        EXPECT_TRUE(fs::is_empty(dir / "in"));
    }
}

TEST_F(Ymodem, SendAnnouncesFilesAndShortensTheLastBlock)
{
    const std::string data1(1024 + 76, 'p'), data2 = "";
    std::ofstream(dir / "REPORT.TXT", std::ios::binary) << data1;
    std::ofstream(dir / "empty", std::ios::binary) << data2;
    const std::string list = (dir / "FL1").string();
    std::ofstream(list) << (dir / "REPORT.TXT").string() << "\n" << (dir / "empty").string() << "\n";

    const size_t small = 3 + 128 + 2, large = 3 + 1024 + 2;
    PeerLine line({
        {small, ch(ACK) + "C"},       // block 0 of REPORT.TXT
        {large, ch(ACK)},
        {small, ch(ACK)},             // the last 76 bytes in a 128-byte block
        {1, ch(ACK) + "C"},           // EOT
        {small, ch(ACK) + "C"},       // block 0 of the empty file
        {1, ch(ACK) + "C"},           // its EOT
        {small, ch(ACK)},             // end of batch
    }, "C");
    EXPECT_EQ(ymodem_send(no_window, list.c_str(), 0, 1024), 1);

    const std::string &sent = line.peer->sent;
    ASSERT_GE(sent.size(), small);
    EXPECT_EQ(sent.substr(0, 3), ch(SOH) + ch(0) + ch(0xFF));
    EXPECT_EQ(sent.substr(3, 16), std::string("REPORT.TXT\0" "1100 ", 16));
    EXPECT_EQ(sent.substr(small, large), block(1, data1.substr(0, 1024), 1024));
    EXPECT_EQ(sent.substr(small + large, small), block(2, data1.substr(1024), 128));
    EXPECT_EQ(sent.substr(small + large + small, 1), ch(EOT));
    EXPECT_EQ(sent.substr(sent.size() - small), block(0, "", 128));
}

TEST_F(Ymodem, StreamingSendDoesNotWait)
{
    std::ofstream(dir / "f", std::ios::binary) << std::string(3000, 'g');
    const size_t small = 3 + 128 + 2, large = 3 + 1024 + 2;
    PeerLine line({
        {small, "G"},                                   // block 0 taken without an ACK
        {large * 3 + 1, ch(ACK) + "G"},                 // three data blocks and EOT

    }, "G");
    const std::string spec = (dir / "f").string();
    EXPECT_EQ(ymodem_send(no_window, spec.c_str(), 1, 1024), 1);
    EXPECT_EQ(line.peer->sent.size(), small + 3 * large + 1 + small);
}

TEST_F(Ymodem, SendNothingToSend)
{
    PeerLine line({}, "C");
    const std::string spec = (dir / "*.none").string();
    EXPECT_EQ(ymodem_send(no_window, spec.c_str(), 1, 128), 0);
    EXPECT_EQ(line.peer->sent, ch(CAN) + ch(CAN));
}

}  // namespace
