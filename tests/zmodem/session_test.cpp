// The ZMODEM engine against scripted far ends: whole batches, line noise and the ZRPOS that
// follows, time-outs and retries, refused files, a full disk, aborts and a lost carrier.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/support/file_contents.h"
#include "tests/support/recording_report.h"
#include "tests/support/test_dir.h"
#include "tests/zmodem/far_end.h"
#include "transfer/zmodem/engine.h"

using namespace zmodem_test;
namespace fs = std::filesystem;
using transfer::Result;

namespace {

// Every byte value, so that escaping is part of each transfer.
std::string binary_data(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 7 + i / 251) & 0xFF);
    return s;
}

// Letters only: a changed byte is still a plain byte, so it spoils the check and nothing else.
std::string letters(size_t n)
{
    std::string s(n, 'a');
    for (size_t i = 0; i < n; ++i)
        s[i] = char('a' + i % 26);
    return s;
}

bool has(const std::vector<std::string> &events, const std::string &event)
{
    return std::find(events.begin(), events.end(), event) != events.end();
}

class ZmodemSession : public ::testing::Test {
protected:
    fs::path dir;
    transfer_test::RecordingReport report;
    void SetUp() override { dir = fresh_test_dir("orx-zsession-"); }
    void TearDown() override { fs::remove_all(dir); }

    // Sends the files (name and data) as a list file names them.
    Result send(FarReceiver &far, const std::vector<File> &files)
    {
        fs::create_directories(dir / "out");
        std::ofstream list(dir / "list");
        for (const auto &f : files) {
            write_file(dir / "out" / f.name, f.data);
            list << (dir / "out" / f.name).string() << "\n";
        }
        list.close();
        return zmodem::send_files(far, report, {(dir / "list").string(), false, false, no_window});
    }
    Result receive(FarSender &far)
    {
        fs::create_directories(dir / "in");
        return zmodem::receive_files(far, report, {(dir / "in").string(), false});
    }
};

// ---- our sender ----

TEST_F(ZmodemSession, SendsABatchAndEndsIt)
{
    FarReceiver far;
    const std::vector<File> files = {{"first.bin", binary_data(5000)}, {"empty", ""},
                                                  {"third.bin", binary_data(1024)}};
    EXPECT_EQ(send(far, files), Result::ok);
    ASSERT_EQ(far.files.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(far.files[i].name, files[i].name);
        EXPECT_TRUE(far.files[i].data == files[i].data) << files[i].name;
        EXPECT_TRUE(has(report.events, "start " + (dir / "out" / files[i].name).string() + " " +
                                           std::to_string(files[i].data.size())));
    }
    EXPECT_TRUE(has(report.events, "progress 5000/5000"));
    EXPECT_EQ(far.count("ZFIN"), 1u);
    EXPECT_EQ(far.raw.substr(far.raw.size() - 2), "OO");     // the end of the batch, after the receiver's ZFIN
    EXPECT_FALSE(far.in_transfer_state);
}

// A receiver that has acknowledged every file and then closes the line instead of answering
// ZFIN (its program ended) has finished the batch: no "Carrier Lost!".
TEST_F(ZmodemSession, SendEndsWellWhenTheReceiverHangsUpAtTheEnd)
{
    FarReceiver far;
    far.hangs_up_at_zfin = true;
    EXPECT_EQ(send(far, {{"only.bin", binary_data(3000)}}), Result::ok);
    ASSERT_EQ(far.files.size(), 1u);
    EXPECT_FALSE(has(report.events, "stop Zmodem: Carrier Lost!"));
    EXPECT_FALSE(far.in_transfer_state);
}

// A byte changed on the way spoils a subpacket; the receiver asks for the data again from what it
// holds, and the sender goes back there, however far it had streamed on.
TEST_F(ZmodemSession, SendGoesBackToWhereTheReceiverAsks)
{
    const struct { const char *name; size_t noise_at; uint16_t buffer; } cases[] = {
        {"in the first subpacket", 100, 0},
        {"deep in a streamed frame", 9000, 0},
        {"in a frame held to the receiver's buffer", 6000, 4096},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FarReceiver far;
        far.noise_at = c.noise_at;
        far.buffer_size = c.buffer;
        const std::string data = letters(20000);
        EXPECT_EQ(send(far, {{"noisy.txt", data}}), Result::ok);
        ASSERT_EQ(far.files.size(), 1u);
        EXPECT_TRUE(far.files[0].data == data);
        ASSERT_EQ(far.resend_asked.size(), 1u);
        EXPECT_GT(far.count("ZDATA " + std::to_string(far.resend_asked[0])), 0u);
        fs::remove_all(dir / "out");
    }
}

// A receiver that asks again and again for the same position gets ever shorter subpackets from
// there: after the fifth time in a row each ask halves them. The block kept for that position
// goes once more as it was.
TEST_F(ZmodemSession, SendShortensSubpacketsWhereTheLineKeepsFailing)
{
    const struct { int failures; int length_after; } cases[] = {
        {5, 1024},
        {6, 512},
        {7, 256},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failures);
        FarReceiver far;
        far.spoilt_at = 4096;
        far.spoilt_subpackets = c.failures;
        const std::string data = binary_data(12000);
        EXPECT_EQ(send(far, {{"weak.bin", data}}), Result::ok);
        ASSERT_EQ(far.files.size(), 1u);
        EXPECT_TRUE(far.files[0].data == data);
        EXPECT_EQ(far.resend_asked, std::vector<uint32_t>(size_t(c.failures), 4096));
        ASSERT_GT(far.subpacket_lengths.size(), 5u);
        EXPECT_EQ(far.subpacket_lengths[4], 1024);                 // the kept block, from 4096
        EXPECT_EQ(far.subpacket_lengths[5], c.length_after);
        fs::remove_all(dir / "out");
    }
}

// How a receiver starts or answers the file header, and what the sender makes of it.
TEST_F(ZmodemSession, SendStartsOnlyWithAZmodemReceiver)
{
    const struct {
        const char *name;
        int fallback_requests;
        char letter;
        int naks;
        bool silent;
        Result result;
        const char *message;
        size_t file_headers;
    } cases[] = {
        {"a receiver that asked for YMODEM takes ZMODEM", 1, 'C', 0, false, Result::ok,
         "Receiver asks for XMODEM/YMODEM: starting ZMODEM again", 1},
        {"a receiver that asked for XMODEM twice", 2, 0x15, 0, false, Result::ok,
         "Receiver asks for XMODEM/YMODEM: starting ZMODEM again", 1},
        {"a receiver that will not speak ZMODEM", 3, 'C', 0, false, Result::failed,
         "Receiver asks for XMODEM/YMODEM, not ZMODEM", 0},
        {"a receiver that is silent", 0, 'C', 0, true, Result::failed, "Timeout on pathname", 0},
        {"a file header refused twice is sent again", 0, 'C', 2, false, Result::ok, nullptr, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        report.events.clear();
        FarReceiver far;
        far.fallback_requests = c.fallback_requests;
        far.fallback_letter = c.letter;
        far.naks_to_file_header = c.naks;
        far.silent = c.silent;
        EXPECT_EQ(send(far, {{"f.bin", binary_data(3000)}}), c.result);
        if (c.message) {
            EXPECT_TRUE(has(report.events, std::string("message ") + c.message));
        }
        EXPECT_EQ(far.count("ZFILE"), c.file_headers);
        EXPECT_EQ(far.files.size(), c.result == Result::ok ? 1u : 0u);
        EXPECT_EQ(far.cancelled(), c.result != Result::ok);
        EXPECT_FALSE(far.in_transfer_state);
        fs::remove_all(dir / "out");
    }
}

TEST_F(ZmodemSession, SendGoesOnAfterARefusedFile)
{
    FarReceiver far;
    far.refused = {"second"};
    EXPECT_EQ(send(far, {{"first", "1"}, {"second", "2"}, {"third", "3"}}), Result::ok);
    ASSERT_EQ(far.files.size(), 2u);
    EXPECT_EQ(far.files[0].name, "first");
    EXPECT_EQ(far.files[1].name, "third");
    EXPECT_TRUE(has(report.events, "message File skipped!"));
    EXPECT_EQ(far.count("ZDATA"), 2u);
}

TEST_F(ZmodemSession, SendWithNothingToSendTellsTheUser)
{
    FarReceiver far;
    const std::string pattern = (dir / "none*").string();
    EXPECT_EQ(zmodem::send_files(far, report, {pattern, true, false, no_window}), Result::failed);
    EXPECT_TRUE(has(report.events, "warning zput: No Files Found Matching '" + pattern + "'"));
    EXPECT_FALSE(far.in_transfer_state);
}

// ---- our receiver ----

TEST_F(ZmodemSession, ReceivesABatchAndEndsIt)
{
    FarSender far;
    far.files = {{"one.bin", binary_data(7000)}, {"two.bin", binary_data(100)}};
    far.frame_bytes = 2048;           // frames end with ZCRCW and wait for the ZACK
    EXPECT_EQ(receive(far), Result::ok);
    for (const auto &f : far.files) {
        EXPECT_TRUE(read_file(dir / "in" / f.name) == f.data) << f.name;
        EXPECT_TRUE(has(report.events, "start " + (dir / "in" / f.name).string() + " " + std::to_string(f.data.size())));
    }
    EXPECT_TRUE(has(report.events, "progress 7000/7000"));
    EXPECT_EQ(far.count("ZACK"), 3u);    // 2048, 4096, 6144
    EXPECT_EQ(far.count("ZFIN"), 1u);
    EXPECT_TRUE(far.said_oo);
    EXPECT_FALSE(far.cancelled());
    EXPECT_FALSE(far.in_transfer_state);
}

// A subpacket spoilt on the way: the receiver asks for the data from the end of the last good
// one, and a frame that was sent on meanwhile is not taken for it.
TEST_F(ZmodemSession, ReceiveAsksAgainFromTheLastGoodSubpacket)
{
    const struct { const char *name; int bad; size_t frame_bytes; } cases[] = {
        {"the first subpacket", 0, SIZE_MAX},
        {"one in the middle", 3, SIZE_MAX},
        {"the last", 7, SIZE_MAX},
        {"one before frames streamed on", 1, 2048},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FarSender far;
        far.files = {{"noisy.txt", letters(8000)}};
        far.corrupt_subpacket = c.bad;
        far.frame_bytes = c.frame_bytes;
        far.waits_for_ack = false;
        EXPECT_EQ(receive(far), Result::ok);
        EXPECT_TRUE(read_file(dir / "in" / "noisy.txt") == far.files[0].data);
        EXPECT_EQ(far.headers[1], "ZRPOS 0");
        EXPECT_EQ(far.headers[2], "ZRPOS " + std::to_string(c.bad * 1024));
        fs::remove_all(dir / "in");
    }
}

// The attention string the sender gave in ZSINIT goes out before each ZRPOS after an error;
// its pause byte waits a second.
TEST_F(ZmodemSession, ReceivePlaysTheAttentionBeforeAskingAgain)
{
    FarSender far;
    far.files = {{"noisy.txt", letters(4000)}};
    far.attention = "ab\xde";
    far.corrupt_subpacket = 2;
    EXPECT_EQ(receive(far), Result::ok);
    EXPECT_TRUE(read_file(dir / "in" / "noisy.txt") == far.files[0].data);
    EXPECT_EQ(far.count("ZACK 1"), 1u);                    // the answer to ZSINIT
    EXPECT_NE(far.raw.find("ab" + Frames().hex(ZRPOS, position_header(2048)).take()), std::string::npos);
    EXPECT_EQ(far.raw.find("ab"), far.raw.rfind("ab"));     // once: there was one error
    EXPECT_GE(far.now_ms(), 1000u);
}

// A ZRPOS that is lost is asked again after the wait; a sender that never answers is given up
// after five ZRINITs and cancelled.
TEST_F(ZmodemSession, ReceiveWaitsAndAsksAgain)
{
    const struct { const char *name; int lost; bool silent; Result result; size_t inits, positions; } cases[] = {
        {"the first ZRPOS is lost", 1, false, Result::ok, 2, 2},
        {"two are lost", 2, false, Result::ok, 2, 3},
        {"the sender is silent", 0, true, Result::failed, 5, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FarSender far;
        far.files = {{"late.bin", binary_data(3000)}};
        far.unanswered_positions = c.lost;
        far.silent = c.silent;
        EXPECT_EQ(receive(far), c.result);
        EXPECT_EQ(far.count("ZRINIT"), c.inits);
        EXPECT_EQ(far.count("ZRPOS"), c.positions);
        EXPECT_EQ(far.cancelled(), c.result != Result::ok);
        if (c.result == Result::ok) {
            EXPECT_TRUE(read_file(dir / "in" / "late.bin") == far.files[0].data);
        }
        // Each wait is the receiver's ten seconds, on the scripted clock.
        EXPECT_GE(far.now_ms(), uint32_t(10000 * (c.silent ? 5 : c.lost)));
        fs::remove_all(dir / "in");
    }
}

// A file that exists is replaced only when the user agrees; refused, it is skipped (ZSKIP) and
// the batch goes on.
TEST_F(ZmodemSession, ReceiveAsksBeforeReplacingAFile)
{
    const struct { transfer::Answer answer; bool replaced; } cases[] = {
        {transfer::Answer::yes, true},
        {transfer::Answer::no, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.replaced);
        fs::create_directories(dir / "in");
        write_file(dir / "in" / "old.txt", "kept");
        FarSender far;
        far.files = {{"old.txt", "new data"}, {"other.txt", "other"}};
        report.answer = c.answer;
        report.events.clear();
        EXPECT_EQ(receive(far), Result::ok);
        EXPECT_TRUE(has(report.events, "ask Zmodem: OK to Overwrite Existing File?"));
        EXPECT_EQ(read_file(dir / "in" / "old.txt"), c.replaced ? "new data" : "kept");
        EXPECT_EQ(far.skipped, c.replaced ? std::vector<std::string>{} : std::vector<std::string>{"old.txt"});
        EXPECT_EQ(read_file(dir / "in" / "other.txt"), "other");
        fs::remove_all(dir / "in");
    }
}

// A file that cannot be written stops the batch: the sender is cancelled, the file stays as far
// as it went.
TEST_F(ZmodemSession, ReceiveStopsAtAFailedWrite)
{
    fs::create_directories(dir / "in");
    fs::create_symlink("/dev/full", dir / "in" / "full.bin");
    FarSender far;
    far.files = {{"full.bin", binary_data(100000)}, {"after.bin", "x"}};
    report.answer = transfer::Answer::yes;
    EXPECT_EQ(receive(far), Result::failed);
    EXPECT_TRUE(has(report.events, "message Error on fwrite()"));
    EXPECT_TRUE(far.cancelled());
    EXPECT_TRUE(fs::is_symlink(dir / "in" / "full.bin"));
    EXPECT_FALSE(fs::exists(dir / "in" / "after.bin"));
    EXPECT_FALSE(far.in_transfer_state);
}

TEST_F(ZmodemSession, ReceiveEndsWhenTheSenderCancels)
{
    FarSender far;
    far.files = {{"gone.bin", binary_data(3000)}};
    far.cancel_on_position = true;
    EXPECT_EQ(receive(far), Result::failed);
    EXPECT_FALSE(far.in_transfer_state);
}

// ---- both directions ----

// A line that stops taking output fails the transfer where it is (the line has said why); what
// was received stays.
TEST_F(ZmodemSession, ALineThatRefusesOutputFailsEitherDirection)
{
    FarReceiver receiver;
    receiver.refuse_after = 10000;
    EXPECT_EQ(send(receiver, {{"big.bin", binary_data(50000)}}), Result::failed);
    EXPECT_TRUE(receiver.files.empty());
    EXPECT_FALSE(receiver.in_transfer_state);

    FarSender sender;
    sender.files = {{"big.bin", binary_data(50000)}};
    sender.frame_bytes = 4096;
    sender.refuse_after = 100;                 // ZRINIT, ZRPOS and a few ZACKs
    EXPECT_EQ(receive(sender), Result::failed);
    const auto kept = fs::file_size(dir / "in" / "big.bin");
    EXPECT_GE(kept, 4096u);
    EXPECT_LT(kept, 50000u);
    EXPECT_FALSE(sender.in_transfer_state);
}

// A user abort cancels the far end; a lost carrier has nobody to cancel and is reported. What
// was received stays.
TEST_F(ZmodemSession, AbortAndCarrierLossEndEitherDirection)
{
    const struct { int value; bool cancels; const char *event; } cases[] = {
        {1, true, "message Aborting..."},
        {-1, false, "stop Zmodem: Carrier Lost!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.event);
        report.events.clear();
        FarReceiver receiver;
        receiver.abort_after_headers = 3;          // ZRQINIT, ZFILE, ZDATA
        receiver.abort_value = c.value;
        receiver.buffer_size = 2048;               // the sender waits for a ZACK now and then
        EXPECT_EQ(send(receiver, {{"big.bin", binary_data(50000)}}), Result::aborted);
        EXPECT_EQ(receiver.cancelled(), c.cancels);
        EXPECT_TRUE(has(report.events, c.event));
        EXPECT_FALSE(receiver.in_transfer_state);

        report.events.clear();
        FarSender sender;
        sender.files = {{"big.bin", binary_data(50000)}};
        sender.frame_bytes = 4096;
        sender.abort_after_headers = 3;            // ZRINIT, ZRPOS, the first ZACK
        sender.abort_value = c.value;
        EXPECT_EQ(receive(sender), Result::aborted);
        EXPECT_EQ(sender.cancelled(), c.cancels);
        EXPECT_TRUE(has(report.events, c.event));
        const auto kept = fs::file_size(dir / "in" / "big.bin");
        EXPECT_GE(kept, 4096u);
        EXPECT_LT(kept, 50000u);
        EXPECT_FALSE(sender.in_transfer_state);
        fs::remove_all(dir / "in");
        fs::remove_all(dir / "out");
    }
}

}  // namespace
