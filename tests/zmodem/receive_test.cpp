// The ZMODEM receiver against a scripted, at times hostile, sender: what the file header
// announces, text line ends, refused and lost files, a full disk and a carrier lost mid-wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/support/file_contents.h"
#include "tests/support/test_dir.h"
#include "platform/dialog.h"
#include "platform/file_mode.h"
#include "tests/zmodem/scripted_sender.h"
#include "transfer/dialog_ids.h"
#include "transfer/received_file.h"
#include "transfer/zmodem/zmodem.h"

using namespace zmodem;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

fs::perms mode_of(const fs::path &p) { return fs::status(p).permissions() & fs::perms::all; }
fs::perms less_umask(unsigned bits) { return fs::perms(bits & ~file_creation_mask()); }
long long stamp_of(const fs::path &p)
{
    auto stamp = fs::file_time_type::clock::to_sys(fs::last_write_time(p));
    return std::chrono::duration_cast<std::chrono::seconds>(stamp.time_since_epoch()).count();
}

// The replies of a sender that sends `text` as one file's header and `data` in one frame.
std::vector<SenderReply> one_file(const std::string &text, const std::string &data, uint8_t management = 0)
{
    Frames f;
    return {
        {f.file(text, management).take()},                                                // to ZRINIT
        {f.bin(ZDATA, position_header(0)).data(data, ZCRCE).bin(ZEOF, position_header(uint32_t(data.size()))).take()},
        {f.hex(ZFIN, position_header(0)).take()},                                          // to ZRINIT
        {"OO"},                                                                             // to ZFIN
    };
}

// The replies of a sender that sends `size` bytes of `fill` in 8 KB frames, each asking for a ZACK.
std::vector<SenderReply> acknowledged_file(const std::string &name, uint32_t size, char fill)
{
    Frames f;
    std::vector<SenderReply> replies = {{f.file(name + "\0"s + std::to_string(size)).take()}};
    const std::string piece(1024, fill);
    for (uint32_t at = 0; at < size; at += 8192) {
        f.bin(ZDATA, position_header(at));
        for (int i = 0; i < 8; ++i)
            f.data(piece, i < 7 ? ZCRCG : ZCRCW);
        replies.push_back({f.take()});                     // to ZRPOS, then to each ZACK
    }
    replies.push_back({f.bin(ZEOF, position_header(size)).take()});
    replies.push_back({f.hex(ZFIN, position_header(0)).take()});
    replies.push_back({"OO"});
    return replies;
}

class ZmodemReceive : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        dir = fresh_test_dir("orx-zr-");
    }
    void TearDown() override { fs::remove_all(dir); }
    int16_t receive(bool text = false) { return zrecv(no_window, dir.string().c_str(), text ? 1 : 0); }
    size_t files() const { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
};

TEST_F(ZmodemReceive, StoresWhatTheSenderAnnounced)
{
    const struct { const char *name; std::string text; std::string stored; fs::perms mode; long long stamp; } cases[] = {
        {"a long name keeps its case and length", "dir/My-Long_File.name.tar.gz\0" "5 1234 100640"s,
         "My-Long_File.name.tar.gz", less_umask(0640), 01234},
        {"no mode announced", "plain\0" "5 1234"s, "plain", less_umask(0666), 01234},
        {"no information at all", "bare\0"s, "bare", less_umask(0666), -1},
        {"a time past the year 2262 is clamped", "late\0" "5 1000000000000"s, "late", less_umask(0666), latest_file_time},
        {"a time beyond any number is clamped", "later\0" "5 77777777777777777777777777"s, "later", less_umask(0666),
         latest_file_time},
        {"a length beyond any file", "huge\0" "99999999999999999999999999999 1234"s, "huge", less_umask(0666), 01234},
        {"a negative length is no length", "neg\0" "-5 1234"s, "neg", less_umask(0666), -1},
        {"set-user-id is not taken over", "suid\0" "5 1234 104755"s, "suid", less_umask(0755), 01234},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        SenderLine line(one_file(c.text, "hello"));
        EXPECT_EQ(receive(), 1);
        EXPECT_EQ(read_file(dir / c.stored), "hello");
        EXPECT_EQ(mode_of(dir / c.stored), c.mode);
        if (c.stamp >= 0) {
            EXPECT_EQ(stamp_of(dir / c.stored), c.stamp);
        }
        EXPECT_EQ(files(), 1u);
    }
}

TEST_F(ZmodemReceive, TextModeStoresLinuxLineEnds)
{
    Frames f;
    const std::vector<std::string> pieces = {"one\r", "\ntwo\r\n\r\nthree\rfour", "\r", "\x1a" "padding"};
    f.bin(ZDATA, position_header(0));
    uint32_t length = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        f.data(pieces[i], i + 1 < pieces.size() ? ZCRCG : ZCRCE);
        length += uint32_t(pieces[i].size());
    }
    const std::string frame = f.bin(ZEOF, position_header(length)).take();
    SenderLine line({{f.file("t.txt\0"s).take()}, {frame}, {f.hex(ZFIN, position_header(0)).take()}, {"OO"}});
    EXPECT_EQ(receive(true), 1);
    EXPECT_EQ(read_file(dir / "t.txt"), "one\ntwo\n\nthree\rfour\r");
}

// A batch that delivered nothing has failed, whatever way its files were lost.
TEST_F(ZmodemReceive, RefusedOrLostFilesAreAFailure)
{
    Frames f;
    std::string damaged = f.file("lost.bin\0" "5"s).take();
    damaged[damaged.find("lost")] = 'm';
    const std::string fin = f.hex(ZFIN, position_header(0)).take();
    const struct { const char *name; std::string header; } cases[] = {
        {"a damaged file header, then the end", damaged},
        {"an empty name", f.file("\0" "5"s).take()},
        {"a name of dots", f.file("..\0" "5"s).take()},
        {"a path without a name", f.file("dir/\0" "5"s).take()},
        {"a name longer than a file system takes", f.file(std::string(300, 'n') + "\0" "5"s).take()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SenderLine line({{c.header}, {fin}, {"OO"}});
        EXPECT_EQ(receive(), 0);
        EXPECT_EQ(files(), 0u);
    }
}

TEST_F(ZmodemReceive, ExistingFilesStayUnlessTheUserAgrees)
{
    const struct { const char *name; uint8_t management; int answer; int16_t result; std::string content; } cases[] = {
        {"answered No", 0, id_no, 0, "old"},
        {"the sender's overwrite option still asks", 4, id_no, 0, "old"},
        {"the sender's append option still asks", 3, id_no, 0, "old"},
        {"answered Yes", 4, id_yes, 1, "hello"},
        {"answered Yes to append", 3, id_yes, 1, "oldhello"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "f.txt", std::ios::binary) << "old";
        auto replies = one_file("f.txt\0" "5"s, "hello", c.management);
        if (c.answer == id_no)
            replies.erase(replies.begin() + 1);          // a refused file gets no data: the end
        SenderLine line(replies);
        headless::set_box_answer(c.answer);
        EXPECT_EQ(receive(), c.result);
        EXPECT_EQ(read_file(dir / "f.txt"), c.content);
        ASSERT_EQ(headless::message_boxes().size(), 1u);
        EXPECT_EQ(headless::message_boxes()[0].text, "OK to Overwrite Existing File?");
    }
}

TEST_F(ZmodemReceive, ALaterFileOfTheSameNameLeavesTheFirst)
{
    auto first = one_file("same.txt\0" "5"s, "first");
    auto second = one_file("dir/same.txt\0" "6"s, "second");
    std::vector<SenderReply> replies = {first[0], first[1], second[0]};
    Frames f;
    replies.push_back({f.hex(ZFIN, position_header(0)).take()});     // to the ZSKIP
    replies.push_back({"OO"});
    SenderLine line(replies);
    headless::set_box_answer(id_yes);
    EXPECT_EQ(receive(), 1);
    EXPECT_EQ(read_file(dir / "same.txt"), "first");
    EXPECT_NE(std::find(line.peer->heard.begin(), line.peer->heard.end(), ZSKIP), line.peer->heard.end());
}

// A full disk stops the transfer at the first failed write: no more data is acknowledged, the
// sender is cancelled.
TEST_F(ZmodemReceive, AFullDiskStopsAtTheFirstFailedWrite)
{
    fs::create_symlink("/dev/full", dir / "full.bin");
    SenderLine line(acknowledged_file("full.bin", 131072, 'z'));
    headless::set_box_answer(id_yes);
    EXPECT_EQ(receive(), 0);
    uint32_t last_ack = 0;
    for (size_t i = 0; i < line.peer->heard.size(); ++i)
        if (line.peer->heard[i] == ZACK)
            last_ack = std::max(last_ack, line.peer->positions[i]);
    EXPECT_LT(last_ack, 65536u);
    EXPECT_NE(line.peer->sent.find(std::string(10, '\x18')), std::string::npos);   // cancelled
}

// Data is handed to the system in large pieces, not a subpacket or a small stdio buffer at a
// time: with less than 64 KB received nothing has reached the file yet.
TEST_F(ZmodemReceive, DataReachesTheFileInLargePieces)
{
    SenderLine line(acknowledged_file("f.bin", 40960, 'p'));
    std::vector<uintmax_t> sizes;
    line.peer->on_header = [&] {
        std::error_code ec;
        sizes.push_back(fs::file_size(dir / "f.bin", ec));
    };
    EXPECT_EQ(receive(), 1);
    ASSERT_EQ(line.peer->heard.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (line.peer->heard[i] == ZACK) {
            EXPECT_EQ(sizes[i], 0u) << "at ZACK " << line.peer->positions[i];
        }
    }
    EXPECT_EQ(read_file(dir / "f.bin"), std::string(40960, 'p'));
}

int idle_proc(Window, Msg, uintptr_t, intptr_t) { return 0; }

// The hunt for a header after an error takes in what the line can hold in flight: a serial port's
// set speed's worth, but a pty or TCP line is far faster than any speed it is set to.
TEST_F(ZmodemReceive, TheHeaderHuntAllowsWhatTheLineHoldsInFlight)
{
    const struct { const char *name; bool serial_port; bool gives_up; } cases[] = {
        {"a serial port at 2400 bps", true, true},
        {"a pty set to 2400 bps", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        auto replies = one_file("f.bin\0" "5"s, "hello");
        replies[0].bytes = std::string(20000, 'g') + replies[0].bytes;     // the rest of a damaged stream
        SenderLine line(replies, c.serial_port);
        settings.baud = 2400;
        std::vector<std::string> messages;
        headless::on_control_text([&](Window, int id, const std::string &text) {
            if (id == id_message && !text.empty())
                messages.push_back(text);
        });
        Window dlg = create_dialog(241, no_window, idle_proc);
        show_window(dlg, Show::normal);
        const int16_t result = zrecv(dlg, dir.string().c_str(), 0);
        const bool gave_up = std::count(messages.begin(), messages.end(), "Garbage count exceeded") > 0;
        EXPECT_EQ(gave_up, c.gives_up) << ::testing::PrintToString(messages);
        if (!c.gives_up) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(read_file(dir / "f.bin"), "hello");
        }
    }
}

// An attention string of pauses is played on errors; a hang-up must end it at once.
TEST_F(ZmodemReceive, ALostCarrierEndsTheAttentionPlayback)
{
    Frames f;
    const std::string pauses(30, '\xDE');
    SenderLine line({
        {f.bin(ZSINIT, {0, 0, 0, 0}).data(pauses + "\0"s, ZCRCW).take()},          // to ZRINIT
        {f.file("a.bin\0" "5"s).take()},                                             // to the ZACK
        {f.bin(ZDATA, position_header(100)).data("x", ZCRCE).take(), true},          // wrong offset
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(receive(), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_FALSE(headless::message_boxes().empty());
    EXPECT_EQ(headless::message_boxes().back().text, "Carrier Lost!");
}

// A sender may go without its "OO" (sz throws away unsent output as it exits): once the batch
// is over, the line going away finishes it at once, whether the carrier drops or the line closes.
TEST_F(ZmodemReceive, ASenderThatGoesAfterTheBatchHasFinishedIt)
{
    const struct { const char *name; bool watch_carrier; SenderReply last; } cases[] = {
        {"the carrier drops", true, {"", true, false}},
        {"a pty's far end exits", false, {"", false, true}},
        {"a pty's far end exits after one O", false, {"O", false, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        auto replies = one_file("f.bin\0" "5"s, "hello");
        replies.back() = c.last;                                   // to ZFIN
        SenderLine line(replies, false, c.watch_carrier);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(receive(), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_EQ(read_file(dir / "f.bin"), "hello");
    }
}

// On a pty with a shell behind it the line stays open, and the "OO" that sz threw away never
// comes: the closing tries wait what the exchange needs on the line, not ten seconds each.
TEST_F(ZmodemReceive, ALostOOCostsLittleOnAnOpenLine)
{
    auto replies = one_file("f.bin\0" "5"s, "hello");
    replies.pop_back();                                        // nothing answers the ZFIN
    SenderLine line(replies, false, false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(receive(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(std::count(line.peer->heard.begin(), line.peer->heard.end(), ZFIN), 3);
    EXPECT_EQ(read_file(dir / "f.bin"), "hello");
}

}  // namespace
