// ZMODEM interop on a pty: our receiver against sz, our sender against rz and a scripted
// small-buffer receiver, and both through the fault relay. Every run either delivers identical
// bytes or reports failure, within bounded time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/file_mode.h"
#include "platform/headless/headless.h"
#include "serial/comm_driver.h"
#include "serial/line_speed.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "transfer/dialog_ids.h"
#include "transfer/services.h"
#include "transfer/zmodem/zmodem.h"

namespace fs = std::filesystem;

namespace {

struct FileSpec { std::string name; size_t size; };

std::string random_bytes(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char &c : s)
        c = char(random() & 0xFF);
    return s;
}

std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path &p, const std::string &data)
{
    std::ofstream(p, std::ios::binary) << data;
}

std::string quoted(const std::string &s) { return "'" + s + "'"; }

int idle_proc(Window, Msg, uintptr_t, intptr_t) { return 0; }

// A fresh pair of directories: what one side sends and where the other side stores.
class ZmodemPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("zmodem-peer-" + std::to_string(std::random_device()()));
        fs::create_directories(root_ / "out");
        fs::create_directories(root_ / "in");
    }
    void TearDown() override
    {
        if (!root_.empty() && root_.filename().string().starts_with("zmodem-peer-"))
            fs::remove_all(root_);
    }

    fs::path out() const { return root_ / "out"; }
    fs::path in() const { return root_ / "in"; }

    std::vector<std::string> make_files(const std::vector<FileSpec> &files)
    {
        std::vector<std::string> names;
        unsigned seed = 1;
        for (const auto &f : files) {
            write_file(out() / f.name, random_bytes(f.size, seed++));
            names.push_back(f.name);
        }
        return names;
    }

    // Runs `engine` with COM1 on a pty that runs `command`, as the transfer dialog would.
    int16_t run(const std::string &command, int template_id, const std::function<int16_t(Window)> &engine)
    {
        headless::reset();
        if (box_answer_)
            headless::set_box_answer(box_answer_);
        messages_.clear();
        headless::on_control_text([this](Window, int id, const std::string &text) {
            if (id == id_message && !text.empty())
                messages_.push_back(text);
        });
        settings = default_settings();
        settings.port = 1;
        settings.flow = 2;
        settings.baud = stored_speed(nominal_speed_);
        int error = 0;
        auto device = open_comm_device("pty:" + command, error);
        EXPECT_TRUE(device) << error;
        comm_provide_device("COM1", std::move(device));
        EXPECT_EQ(OpenPort(no_window), 1);
        xfer_protocol = Protocol::zmodem;
        xfer_aborted = 0;
        Window dlg = create_dialog(template_id, no_window, idle_proc);
        show_window(dlg, Show::normal);
        xfer_line_prepare();
        xfer_watch_carrier = carrier_detect();
        int16_t result = engine(dlg);
        boxes_ = headless::message_boxes();
        for (const auto &box : boxes_)
            messages_.push_back(box.title + ": " + box.text);
        xfer_line_restore();
        close_port();
        return result;
    }

    int16_t receive(const std::string &peer, bool text = false)
    {
        const std::string dir = in().string();
        return run(peer, 241, [&](Window dlg) { return zrecv(dlg, dir.c_str(), text ? 1 : 0); });
    }

    int16_t send(const std::string &peer, const std::vector<std::string> &names, bool text = false)
    {
        fs::path list = root_ / "list";
        std::ofstream l(list);
        for (const auto &n : names)
            l << (out() / n).string() << "\n";
        l.close();
        return run(peer, 240, [&](Window dlg) { return zput(dlg, list.c_str(), 0, text ? 1 : 0); });
    }

    std::string sz(const std::string &options, const std::vector<std::string> &names) const
    {
        std::string cmd = "cd " + quoted(out().string()) + " && exec sz -q " + options;
        for (const auto &n : names)
            cmd += " " + quoted(n);
        return cmd;
    }
    std::string rz(const std::string &options) const
    {
        return "cd " + quoted(in().string()) + " && exec rz -q -y " + options;
    }

    // Both sides keep the names as they are.
    void expect_same(const std::vector<std::string> &names)
    {
        for (const auto &n : names) {
            SCOPED_TRACE(n);
            ASSERT_TRUE(fs::exists(in() / n));
            std::string sent = read_file(out() / n), got = read_file(in() / n);
            ASSERT_EQ(got.size(), sent.size());
            EXPECT_TRUE(got == sent);
        }
    }

    std::vector<std::string> trace() const
    {
        std::vector<std::string> lines;
        std::ifstream in(this->in() / "trace");
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }

    fs::path root_;
    std::vector<std::string> messages_;
    std::vector<headless::BoxRecord> boxes_;
    int box_answer_ = 0;
    long nominal_speed_ = 115200;        // the speed setting; a pty does not run at it
};

// True when `want` appears in `lines` in this order, each right after the one before.
bool has_run(const std::vector<std::string> &lines, const std::vector<std::string> &want)
{
    return std::search(lines.begin(), lines.end(), want.begin(), want.end()) != lines.end();
}

const std::vector<FileSpec> batch = {{"one.bin", 70000}, {"empty.dat", 0}, {"three.bin", 1025}};

TEST_F(ZmodemPeer, ReceiveFromSz)
{
    const struct { const char *name; std::string options; std::vector<FileSpec> files; } cases[] = {
        {"CRC-32", "", {{"a.bin", 200000}}},
        {"CRC-16", "-o", {{"a.bin", 200000}}},
        {"escape all controls", "-e", {{"a.bin", 100000}}},
        {"batch with an empty file", "", batch},
        {"several MB", "", {{"big.bin", 4 << 20}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        auto names = make_files(c.files);
        EXPECT_EQ(receive(sz(c.options, names)), 1) << ::testing::PrintToString(messages_);
        expect_same(names);
    }
}

// Text mode stores Linux line ends: CR LF becomes LF, and a file sent with sz -a (which puts
// CR LF on the line) arrives as it was.
TEST_F(ZmodemPeer, ReceiveTextFromSz)
{
    const struct { const char *name; std::string options; bool text; std::string file, stored; } cases[] = {
        {"CR LF from the file", "", true, "line one\nline two\r\n\x1a" "after the end", "line one\nline two\n"},
        {"sz -a: LF line ends arrive unchanged", "-a", false, "one\ntwo\n\nthree\n", "one\ntwo\n\nthree\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        write_file(out() / "t.txt", c.file);
        EXPECT_EQ(receive(sz(c.options, {"t.txt"}), c.text), 1);
        EXPECT_EQ(read_file(in() / "t.txt"), c.stored);
    }
}

// Names arrive whole, so that long names that share their first eight letters do not collide;
// the mode is the sender's, less the umask.
TEST_F(ZmodemPeer, ReceiveKeepsNamesAndModes)
{
    const std::vector<std::string> names = {"My-Long_File.name.tar.gz", "My-Long_File.name.zip", "UPPER.TXT"};
    make_files({{names[0], 3000}, {names[1], 2000}, {names[2], 10}});
    fs::permissions(out() / names[0], fs::perms(0640));
    fs::permissions(out() / names[1], fs::perms(0755));
    EXPECT_EQ(receive(sz("", names)), 1) << ::testing::PrintToString(messages_);
    expect_same(names);
    const fs::perms mask = fs::perms(file_creation_mask());
    EXPECT_EQ(fs::status(in() / names[0]).permissions() & fs::perms::all, fs::perms(0640) & ~mask);
    EXPECT_EQ(fs::status(in() / names[1]).permissions() & fs::perms::all, fs::perms(0755) & ~mask);
}

TEST_F(ZmodemPeer, SendToRz)
{
    const struct { const char *name; std::string options; std::vector<FileSpec> files; } cases[] = {
        {"CRC-32", "", {{"a.bin", 200000}}},
        {"escape all controls", "-e", {{"a.bin", 100000}}},
        {"batch with an empty file", "", batch},
        {"several MB", "", {{"big.bin", 4 << 20}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        auto names = make_files(c.files);
        EXPECT_EQ(send(rz(c.options), names), 1) << ::testing::PrintToString(messages_);
        expect_same(names);
    }
}

std::string script_receiver(const std::string &options, const fs::path &dir)
{
    return std::string(SCRIPT_RECEIVER) + " " + options + " " + quoted(dir.string());
}

// A receiver without full duplex and with a small buffer: the sender must wait for a ZACK at
// least every buffer length, and uses CRC-16 when CRC-32 is not offered.
TEST_F(ZmodemPeer, SendHonoursTheReceiversBuffer)
{
    const struct { const char *name; std::string options; char kind; } cases[] = {
        {"2048-byte buffer, CRC-16", "--buffer 2048 --flags 0", 'A'},
        {"512-byte buffer, CRC-32", "--buffer 512 --flags 0x20", 'C'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        auto names = make_files({{"a.bin", 30000}, {"b.bin", 4096}});
        EXPECT_EQ(send(script_receiver(c.options, in()), names), 1);
        expect_same(names);
        auto lines = trace();
        EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string &l) { return l.starts_with("FAULT"); }))
            << ::testing::PrintToString(lines);
        EXPECT_TRUE(has_run(lines, {"ZFILE a.bin", std::string("ZDATA 0 ") + c.kind}));
    }
}

TEST_F(ZmodemPeer, SendFrameSequences)
{
    const struct { const char *name; std::string options; std::vector<FileSpec> files; std::vector<std::string> run; } cases[] = {
        {"an empty file", "", {{"empty.dat", 0}}, {"ZFILE empty.dat", "ZDATA 0 C", "CRCE 0", "ZEOF 0"}},
        {"exactly one subpacket", "", {{"k.bin", 1024}}, {"ZDATA 0 C", "CRCG 1024", "CRCE 0", "ZEOF 1024"}},
        {"a 2048-byte buffer gets a wait every 2048 bytes", "--buffer 2048", {{"b.bin", 5000}},
         {"ZDATA 0 C", "CRCG 1024", "CRCW 1024", "ZDATA 2048 C", "CRCG 1024", "CRCW 1024", "ZDATA 4096 C", "CRCE 904"}},
        {"a ZRPOS is answered from there, first with a wait", "--rpos 2048:1", {{"r.bin", 6000}},
         {"ZDATA 2048 C", "CRCW 1024", "ZDATA 3072 C", "CRCG 1024"}},
        {"the fifth repeat of a ZRPOS halves the subpackets after the kept block", "--rpos 2048:6",
         {{"h.bin", 6000}}, {"ZDATA 2048 C", "CRCW 1024", "ZDATA 3072 C", "CRCG 512"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        auto names = make_files(c.files);
        EXPECT_EQ(send(script_receiver(c.options, in()), names), 1);
        expect_same(names);
        EXPECT_TRUE(has_run(trace(), c.run)) << ::testing::PrintToString(trace());
    }
}

// Text mode puts CR LF line ends on the line, a CR LF of the file staying one line end, and says
// so in ZFILE so that the receiver can store its own line ends.
TEST_F(ZmodemPeer, SendTextPutsCrLfOnTheLine)
{
    write_file(out() / "t.txt", "one\ntwo\r\nthree\n\nfour");
    EXPECT_EQ(send(script_receiver("", in()), {"t.txt"}, true), 1);
    EXPECT_EQ(read_file(in() / "t.txt"), "one\r\ntwo\r\nthree\r\n\r\nfour");
    EXPECT_TRUE(has_run(trace(), {"ZFILE t.txt conversion 2"})) << ::testing::PrintToString(trace());
}

TEST_F(ZmodemPeer, SendAnnouncesTheLastComponentAsItIs)
{
    fs::create_directories(out() / "DATA");
    write_file(out() / "DATA" / "REPORT.TXT", "quarterly");
    write_file(out() / "DATA" / "My-File", "mine");
    EXPECT_EQ(send(script_receiver("", in()), {"DATA/REPORT.TXT", "DATA/My-File"}), 1);
    EXPECT_TRUE(has_run(trace(), {"ZFILE REPORT.TXT"}));
    EXPECT_TRUE(has_run(trace(), {"ZFILE My-File"}));
    EXPECT_EQ(read_file(in() / "REPORT.TXT"), "quarterly");
}

// rz applies the mode a sender announces: a plain file must not arrive executable.
TEST_F(ZmodemPeer, SendAnnouncesTheFilesMode)
{
    make_files({{"plain.txt", 100}, {"tool.sh", 100}});
    fs::permissions(out() / "plain.txt", fs::perms(0644));
    fs::permissions(out() / "tool.sh", fs::perms(0755));
    EXPECT_EQ(send(rz(""), {"plain.txt", "tool.sh"}), 1);
    EXPECT_EQ(fs::status(in() / "plain.txt").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_NE(fs::status(in() / "tool.sh").permissions() & fs::perms::owner_exec, fs::perms::none);
}

// rz that has waited too long for a sender asks for YMODEM instead: the sender tries ZMODEM
// again, then gives up with a message instead of waiting in silence.
TEST_F(ZmodemPeer, SendToAReceiverThatFellBackToYmodem)
{
    auto names = make_files({{"a.bin", 3000}});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(send(script_receiver("--ymodem-only", in()), names), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_NE(std::find(messages_.begin(), messages_.end(), "Receiver asks for XMODEM/YMODEM, not ZMODEM"), messages_.end())
        << ::testing::PrintToString(messages_);
    auto lines = trace();
    EXPECT_GE(std::count(lines.begin(), lines.end(), "ZRQINIT"), 2) << ::testing::PrintToString(lines);
}

TEST_F(ZmodemPeer, SendGoesOnAfterASkippedFile)
{
    auto names = make_files({{"a.bin", 3000}, {"b.bin", 2000}});
    EXPECT_EQ(send(script_receiver("--skip a.bin", in()), names), 1);
    EXPECT_TRUE(has_run(trace(), {"ZFILE a.bin", "ZFILE b.bin"}));
    EXPECT_NE(std::find(messages_.begin(), messages_.end(), "File skipped!"), messages_.end());
    expect_same({"b.bin"});
    EXPECT_FALSE(fs::exists(in() / "a.bin"));
}

TEST_F(ZmodemPeer, ReceivedNamesStayInTheDownloadDirectory)
{
    write_file(out() / "longfilename.text", "long");
    fs::create_directories(out() / "dir" / "sub");
    write_file(out() / "dir" / "sub" / "deep.bin", "deep");
    write_file(out() / "up.bin", "up");
    const std::string absolute = (out() / "longfilename.text").string();
    EXPECT_EQ(receive(sz("-f", {"dir/sub/deep.bin", "../out/up.bin", absolute})), 1);
    EXPECT_EQ(read_file(in() / "deep.bin"), "deep");
    EXPECT_EQ(read_file(in() / "up.bin"), "up");
    EXPECT_EQ(read_file(in() / "longfilename.text"), "long");
    EXPECT_EQ(read_file(out() / "up.bin"), "up");
    EXPECT_EQ(std::distance(fs::directory_iterator(in()), fs::directory_iterator()), 3);
}

TEST_F(ZmodemPeer, ReceiveAsksBeforeOverwriting)
{
    // The sender's wish to overwrite or append does not decide for the user; a batch whose only
    // file was refused has failed.
    const struct { const char *name; std::string options; int answer; int16_t result; std::string content; } cases[] = {
        {"answered No: the file is skipped", "", id_no, 0, "old"},
        {"answered Yes: replaced", "", id_yes, 1, "new"},
        {"the sender asks to overwrite, answered No", "-y", id_no, 0, "old"},
        {"the sender asks to append", "-+", id_yes, 1, "oldnew"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        write_file(out() / "f.txt", "new");
        write_file(in() / "f.txt", "old");
        box_answer_ = c.answer;
        EXPECT_EQ(receive(sz(c.options, {"f.txt"})), c.result) << ::testing::PrintToString(messages_);
        EXPECT_EQ(read_file(in() / "f.txt"), c.content);
        ASSERT_EQ(boxes_.size(), 1u) << ::testing::PrintToString(messages_);
        EXPECT_EQ(boxes_[0].text, "OK to Overwrite Existing File?");
        EXPECT_EQ(boxes_[0].title, "Zmodem");
    }
}

// Damage on the line: recovery by ZRPOS delivers identical bytes, or the engine reports failure.
// A pty is far faster than any speed setting, so much more than the set speed's worth of data is
// in flight when an error makes the receiver hunt for the next header.
TEST_F(ZmodemPeer, ThroughTheFaultRelay)
{
    const struct { const char *name; bool sending; std::string faults; bool must_succeed; size_t size; int seeds; } cases[] = {
        {"receive, flipped bits", false, "--flip 0.00002", true, 300000, 1},
        {"receive, dropped and doubled bytes", false, "--drop 0.00001 --dup 0.00001", true, 300000, 1},
        {"send, flipped bits", true, "--flip 0.00002", true, 300000, 1},
        {"send, dropped and doubled bytes", true, "--drop 0.00001 --dup 0.00001", true, 300000, 1},
        {"receive 4 MB, a flipped bit per 10^5 bytes", false, "--flip 0.00001", true, 4 << 20, 4},
        {"send 4 MB, a flipped bit per 10^5 bytes", true, "--flip 0.00001", true, 4 << 20, 4},
        {"receive 4 MB, dropped and doubled bytes", false, "--drop 0.000005 --dup 0.000005", true, 4 << 20, 2},
        {"receive, line cut", false, "--cut-after 60000", false, 300000, 1},
        {"send, line cut", true, "--cut-after 60000", false, 300000, 1},
    };
    nominal_speed_ = 2400;               // what a new user's settings name
    for (const auto &c : cases) {
        for (int seed = 7; seed < 7 + c.seeds; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            TearDown();
            SetUp();
            auto names = make_files({{"a.bin", c.size}});
            std::string far = c.sending ? rz("-t 20") : sz("", names);
            std::string relay = std::string(FAULT_RELAY) + " --seed " + std::to_string(seed) + " --skip 200 " + c.faults +
                                " stdio: " + quoted("pty:" + far);
            int16_t result = c.sending ? send(relay, names) : receive(relay);
            if (c.must_succeed) {
                EXPECT_EQ(result, 1) << ::testing::PrintToString(messages_);
                // The hunt for the next header takes in what was in flight, not a set speed's worth.
                EXPECT_EQ(std::count(messages_.begin(), messages_.end(), "Garbage count exceeded"), 0);
            } else {
                EXPECT_NE(result, 1);
            }
            if (result == 1)
                expect_same(names);
        }
    }
}

}  // namespace
