// The XMODEM/YMODEM engines against far ends that take a real peer's steps, on the scripted clock:
// start-up, damaged, repeated and misnumbered blocks, time-outs and retry limits, EOT, block 0 and
// the end of a batch, streaming, a disk that takes no more, carrier loss and abort.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/recording_report.h"
#include "tests/support/test_dir.h"
#include "tests/xymodem/far_ends.h"
#include "transfer/xymodem/engine.h"
#include "transfer/xymodem/files.h"

using namespace xymodem_test;
using transfer::result_number;
namespace fs = std::filesystem;

namespace {

using SF = SenderEnd::Fault;
using RF = ReceiverEnd::Fault;

std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char(i * 7 + i / 251);
    return s;
}

std::string padded(std::string data, size_t block)
{
    data.resize((data.size() + block - 1) / block * block, '\0');
    return data;
}

const std::string three_blocks = pattern(300);        // two full 128-byte blocks and a short one

class XymodemSession : public testing::Test {
protected:
    void SetUp() override
    {
        dir = fresh_test_dir("orx-xy-session-");
        overwrite_existing = true;
    }
    void TearDown() override { fs::remove_all(dir); }
    void put(const std::string &name, const std::string &data) { std::ofstream(dir / name, std::ios::binary) << data; }
    std::string path(const std::string &name) const { return (dir / name).string(); }
    // A list file naming the files, for a YMODEM send.
    std::string list_of(const std::vector<std::string> &names)
    {
        std::ofstream list(dir / "list");
        for (const auto &n : names)
            list << path(n) << "\n";
        return path("list");
    }
    fs::path dir;
    transfer_test::RecordingReport report;
};

// The time the engine waited, on the scripted clock.
bool took_at_least(const FarEnd &line, uint32_t ms) { return line.now_ms() >= ms; }

TEST_F(XymodemSession, XmodemReceive)
{
    const struct {
        const char *name;
        bool crc;
        int block;
        std::map<int, SF> faults;
        std::string log;
        int result;
        uint32_t min_ms = 0;
    } cases[] = {
        {"CRC-16", true, 128, {}, "C b1 ACK b2 ACK b3 ACK EOT NAK EOT ACK", 1},
        {"checksum", false, 128, {}, "NAK b1 ACK b2 ACK b3 ACK EOT NAK EOT ACK", 1},
        {"1024-byte blocks", true, 1024, {}, "C b1 ACK EOT NAK EOT ACK", 1},
        {"a damaged block is NAKed and sent again", true, 128, {{1, SF::damage}},
         "C b1 ACK b2 NAK b2 ACK b3 ACK EOT NAK EOT ACK", 1},
        {"a wrong block number is NAKed", false, 128, {{1, SF::wrong_number}},
         "NAK b1 ACK b2 NAK b2 ACK b3 ACK EOT NAK EOT ACK", 1},
        {"a block cut short times out within the block", true, 128, {{2, SF::truncate}},
         "C b1 ACK b2 ACK b3 NAK b3 ACK EOT NAK EOT ACK", 1, 2000},
        {"a silent sender is asked again after 10 s", true, 128, {{1, SF::silence}},
         "C b1 ACK (silence) C b2 ACK b3 ACK EOT NAK EOT ACK", 1, 10000},
        {"a block repeated after a lost ACK is acknowledged, not written", true, 128, {{1, SF::ack_lost}},
         "C b1 ACK b2 ACK b2 ACK b3 ACK EOT NAK EOT ACK", 1},
        {"the sender cancels", true, 128, {{1, SF::cancel}}, "C b1 ACK CAN CAN", 0},
        {"ten errors in a row end it with one CAN", true, 128,
         {{1, SF::damage}, {2, SF::damage}, {3, SF::damage}, {4, SF::damage}, {5, SF::damage}, {6, SF::damage},
          {7, SF::damage}, {8, SF::damage}, {9, SF::damage}, {10, SF::damage}},
         "C b1 ACK b2 NAK b2 NAK b2 NAK b2 NAK b2 NAK b2 NAK b2 NAK b2 NAK b2 NAK b2 CAN", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SenderEnd line({{"", three_blocks}}, false, c.block, c.faults);
        EXPECT_EQ(result_number(receive_xmodem(line, report, path("got").c_str(), c.crc)), c.result);
        EXPECT_EQ(line.joined(), c.log);
        EXPECT_TRUE(took_at_least(line, c.min_ms));
        if (c.result == 1)
            EXPECT_EQ(read_file(dir / "got"), padded(three_blocks, size_t(c.block)));
        else
            EXPECT_FALSE(fs::exists(dir / "got"));
    }
}

TEST_F(XymodemSession, XmodemReceiveFromNobodyAsksTenTimesThenCancels)
{
    SenderEnd line({}, false, 128);
    EXPECT_EQ(result_number(receive_xmodem(line, report, path("got").c_str(), true)), 0);
    EXPECT_EQ(line.joined(), "C C C C C C C C C C CAN");     // the first request and nine more
    EXPECT_TRUE(took_at_least(line, 10 * 10000));
    EXPECT_EQ(report.events.back(), "message Timeout during SOH");
}

TEST_F(XymodemSession, XmodemSend)
{
    const struct {
        const char *name;
        uint8_t start;
        int block;
        std::map<int, RF> faults;
        std::string log;
        int result;
        uint32_t min_ms = 0;
    } cases[] = {
        {"CRC-16", 'C', 128, {}, "C b1 ACK b2 ACK b3 ACK EOT NAK EOT ACK", 1},
        {"checksum, 1024-byte blocks", NAK, 1024, {}, "NAK b1 ACK EOT NAK EOT ACK", 1},
        {"a NAK sends the block again", 'C', 128, {{1, RF::nak}}, "C b1 ACK b2 NAK b2 ACK b3 ACK EOT NAK EOT ACK", 1},
        {"no answer: the block again after 15 s", 'C', 128, {{1, RF::silence}},
         "C b1 ACK b2 (silence) b2 ACK b3 ACK EOT NAK EOT ACK", 1, 15000},
        {"noise for an answer: the block again", 'C', 128, {{0, RF::garbage}},
         "C b1 junk b1 ACK b2 ACK b3 ACK EOT NAK EOT ACK", 1},
        {"the receiver cancels", 'C', 128, {{1, RF::cancel}}, "C b1 ACK b2 CAN CAN", 0},
        {"no answer to EOT: EOT again", 'C', 1024, {{1, RF::silence}}, "C b1 ACK EOT (silence) EOT NAK EOT ACK", 1,
         15000},
    };
    put("src", three_blocks);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReceiverEnd line(c.start, false, c.faults);
        EXPECT_EQ(result_number(send_xmodem(line, report, path("src").c_str(), c.block)), c.result);
        EXPECT_EQ(line.joined(), c.log);
        EXPECT_TRUE(took_at_least(line, c.min_ms));
        if (c.result == 1) {
            EXPECT_EQ(line.files, std::vector<std::string>{padded(three_blocks, size_t(c.block))});
        }
    }
}

TEST_F(XymodemSession, YmodemReceive)
{
    const std::string small = "tiny file";
    const struct {
        const char *name;
        bool streaming;
        std::map<int, SF> faults;
        std::string log;
        int result;
        bool first_kept;
    } cases[] = {
        {"two files and the empty block 0", false, {},
         "C b0 ACK C b1 ACK b2 ACK b3 ACK EOT NAK EOT ACK C b0 ACK C b1 ACK EOT NAK EOT ACK C b0 ACK", 1, true},
        {"a damaged block 0 is NAKed and sent again", false, {{0, SF::damage}},
         "C b0 NAK b0 ACK C b1 ACK b2 ACK b3 ACK EOT NAK EOT ACK C b0 ACK C b1 ACK EOT NAK EOT ACK C b0 ACK", 1, true},
        {"a block repeated after a lost ACK", false, {{2, SF::ack_lost}},
         "C b0 ACK C b1 ACK b2 ACK b2 ACK b3 ACK EOT NAK EOT ACK C b0 ACK C b1 ACK EOT NAK EOT ACK C b0 ACK", 1, true},
        {"a wrong block number is NAKed", false, {{2, SF::wrong_number}},
         "C b0 ACK C b1 ACK b2 NAK b2 ACK b3 ACK EOT NAK EOT ACK C b0 ACK C b1 ACK EOT NAK EOT ACK C b0 ACK", 1, true},
        {"YMODEM-G: no ACK but for EOT", true, {},
         "G b0 G b1 b2 b3 EOT NAK EOT ACK G b0 G b1 EOT NAK EOT ACK G b0", 1, true},
        {"YMODEM-G: a damaged block ends it", true, {{2, SF::damage}}, "G b0 G b1 b2 b3 EOT CAN CAN", 0, true},
        {"the sender cancels in the data", false, {{2, SF::cancel}}, "C b0 ACK C b1 ACK CAN CAN", 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "in");
        fs::create_directories(dir / "in");
        SenderEnd line({{"first.bin", three_blocks}, {"second.txt", small}}, true, 128, c.faults);
        EXPECT_EQ(result_number(receive_ymodem(line, report, path("in").c_str(), c.streaming)), c.result);
        EXPECT_EQ(line.joined(), c.log);
        EXPECT_EQ(fs::exists(dir / "in" / "first.bin"), c.first_kept);
        if (c.result == 1) {
            EXPECT_EQ(read_file(dir / "in" / "first.bin"), three_blocks);       // cut to the announced length
            EXPECT_EQ(read_file(dir / "in" / "second.txt"), small);
        }
    }
}

TEST_F(XymodemSession, YmodemSend)
{
    const std::string small = "tiny file";
    put("first.bin", three_blocks);
    put("second.txt", small);
    const std::string list = list_of({"first.bin", "second.txt"});
    const struct {
        const char *name;
        uint8_t start;
        std::map<int, RF> faults;
        std::string log;
        int result;
    } cases[] = {
        {"two files and the empty block 0", 'C', {},
         "C b0 ACK C b1 ACK b2 ACK b3 ACK EOT NAK EOT ACK C b0 ACK C b1 ACK EOT NAK EOT ACK C b0 ACK", 1},
        {"a NAK of block 0 sends it again", 'C', {{0, RF::nak}},
         "C b0 NAK b0 ACK C b1 ACK b2 ACK b3 ACK EOT NAK EOT ACK C b0 ACK C b1 ACK EOT NAK EOT ACK C b0 ACK", 1},
        {"no answer to a data block: sent again after 15 s", 'C', {{2, RF::silence}},
         "C b0 ACK C b1 ACK b2 (silence) b2 ACK b3 ACK EOT NAK EOT ACK C b0 ACK C b1 ACK EOT NAK EOT ACK C b0 ACK", 1},
        {"YMODEM-G: the data does not wait", 'G', {},
         "G b0 G b1 b2 b3 EOT NAK EOT ACK G b0 G b1 EOT NAK EOT ACK G b0", 1},
        {"the receiver cancels", 'C', {{1, RF::cancel}}, "C b0 ACK C b1 CAN CAN", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReceiverEnd line(c.start, true, c.faults);
        EXPECT_EQ(result_number(send_ymodem(line, report, no_window, list.c_str(), false, 128)), c.result);
        EXPECT_EQ(line.joined(), c.log);
        if (c.result != 1)
            continue;
        EXPECT_TRUE(line.batch_ended);
        EXPECT_EQ(line.names, (std::vector<std::string>{"first.bin", "second.txt"}));
        ASSERT_EQ(line.files.size(), 2u);
        EXPECT_EQ(line.files[0], padded(three_blocks, 128));
        EXPECT_EQ(line.files[1], padded(small, 128));
    }
}

// A disk that takes no more than a few kilobytes: the file size limit of the process, with the
// signal that would end it ignored, so that the write fails as on a full disk.
class SmallDisk {
public:
    explicit SmallDisk(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~SmallDisk()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }
private:
    rlimit saved_{};
    void (*old_handler_)(int);
};

TEST_F(XymodemSession, AWriteFailureCancelsTheSender)
{
    const std::string big = pattern(64 * 1024);
    const struct { const char *name; bool batch; std::string kept; } cases[] = {
        {"XMODEM: nothing is left", false, ""},
        {"YMODEM: the part received is kept", true, "in/big.bin"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "in");
        fs::create_directories(dir / "in");
        SenderEnd line({{"big.bin", big}}, c.batch, 1024);
        transfer::Result result;
        {
            SmallDisk disk(8192);
            result = c.batch ? receive_ymodem(line, report, path("in").c_str(), false)
                             : receive_xmodem(line, report, path("in/big.bin").c_str(), true);
        }
        EXPECT_EQ(result, transfer::Result::failed);
        EXPECT_TRUE(line.joined().ends_with("CAN CAN"));
        EXPECT_LT(line.joined().size(), 400u);          // stopped at the first failed write
        EXPECT_EQ(fs::exists(dir / "in" / "big.bin"), !c.kept.empty());
    }
    EXPECT_EQ(report.events.back(), "message Error writing to " + path("in") + "/big.bin");
}

// A carrier lost ends every engine with the stop box and no CAN; the user's abort with CAN CAN.
TEST_F(XymodemSession, CarrierLossAndAbort)
{
    put("src", three_blocks);
    const std::string list = list_of({"src"});
    using Run = std::function<transfer::Result(FarEnd &)>;
    const Run xmodem_receive = [&](FarEnd &l) { return receive_xmodem(l, report, path("got").c_str(), true); };
    const Run xmodem_send = [&](FarEnd &l) { return send_xmodem(l, report, path("src").c_str(), 128); };
    const Run ymodem_receive = [&](FarEnd &l) { return receive_ymodem(l, report, path("in").c_str(), false); };
    const Run ymodem_send = [&](FarEnd &l) { return send_ymodem(l, report, no_window, list.c_str(), false, 128); };
    const struct { const char *name; bool we_receive, batch; const Run &run; const char *title; } engines[] = {
        {"XMODEM receive", true, false, xmodem_receive, "Xmodem"},
        {"XMODEM send", false, false, xmodem_send, "Xmodem"},
        {"YMODEM receive", true, true, ymodem_receive, "Ymodem"},
        {"YMODEM send", false, true, ymodem_send, "Ymodem"},
    };
    fs::create_directories(dir / "in");
    for (const auto &e : engines) {
        for (const int how : {-1, 1}) {
            SCOPED_TRACE(std::string(e.name) + (how < 0 ? ", carrier lost" : ", user abort"));
            report.events.clear();
            std::unique_ptr<FarEnd> line;
            if (e.we_receive)
                line = std::make_unique<SenderEnd>(std::vector<SenderEnd::File>{{"r.bin", three_blocks}}, e.batch, 128);
            else
                line = std::make_unique<ReceiverEnd>(CRC_START, e.batch);
            line->abort_value = how;
            line->abort_at = 2;
            EXPECT_EQ(e.run(*line), transfer::Result::aborted);
            const std::string log = line->joined();
            if (how < 0) {
                EXPECT_EQ(log.find("CAN"), std::string::npos) << log;
                EXPECT_EQ(report.events.back(), "stop " + std::string(e.title) + ": Carrier Lost!");
            } else {
                EXPECT_TRUE(log.ends_with("CAN CAN")) << log;
                EXPECT_TRUE(report.events.empty() || !report.events.back().starts_with("stop"));
            }
            EXPECT_FALSE(fs::exists(dir / "got"));
            EXPECT_FALSE(fs::exists(dir / "in" / "r.bin"));
        }
    }
}

}  // namespace
