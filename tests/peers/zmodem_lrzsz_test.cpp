// ZMODEM interop on a pty: our receiver against sz, our sender against rz and a scripted
// small-buffer receiver, and both through the fault relay. Every run either delivers identical
// bytes or reports failure, within bounded time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/dialog.h"
#include "platform/headless/headless.h"
#include "serial/comm_driver.h"
#include "serial/line_speed.h"
#include "serial/port.h"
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
        messages_.clear();
        headless::on_control_text([this](Window, int id, const std::string &text) {
            if (id == id_message && !text.empty())
                messages_.push_back(text);
        });
        settings = default_settings();
        settings.port = 1;
        settings.flow = 2;
        settings.baud = stored_speed(115200);
        int error = 0;
        auto device = open_comm_device("pty:" + command, error);
        EXPECT_TRUE(device) << error;
        comm_provide_device("COM1", std::move(device));
        EXPECT_EQ(OpenPort(no_window), 1);
        xfer_protocol = 3;
        xfer_aborted = 0;
        Window dlg = create_dialog(template_id, no_window, idle_proc);
        show_window(dlg, Show::normal);
        xfer_line_prepare();
        xfer_watch_carrier = carrier_detect();
        int16_t result = engine(dlg);
        for (const auto &box : headless::message_boxes())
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

    int16_t send(const std::string &peer, const std::vector<std::string> &names)
    {
        fs::path list = root_ / "list";
        std::ofstream l(list);
        for (const auto &n : names)
            l << (out() / n).string() << "\n";
        l.close();
        return run(peer, 240, [&](Window dlg) { return zput(dlg, list.c_str(), 0); });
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

    // Received names are upper case (8.3); lrzsz keeps the lower-case names ours announces.
    void expect_same(const std::vector<std::string> &names, bool upper_received)
    {
        for (const auto &n : names) {
            SCOPED_TRACE(n);
            std::string stored = n;
            if (upper_received)
                for (char &c : stored)
                    c = char(std::toupper(static_cast<unsigned char>(c)));
            ASSERT_TRUE(fs::exists(in() / stored));
            std::string sent = read_file(out() / n), got = read_file(in() / stored);
            ASSERT_EQ(got.size(), sent.size());
            EXPECT_TRUE(got == sent);
        }
    }

    fs::path root_;
    std::vector<std::string> messages_;
};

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
        expect_same(names, true);
    }
}

TEST_F(ZmodemPeer, ReceiveTextFromSz)
{
    write_file(out() / "t.txt", "line one\nline two\r\n\x1a" "after the end");
    EXPECT_EQ(receive(sz("", {"t.txt"}), true), 1);
    EXPECT_EQ(read_file(in() / "T.TXT"), "line one\r\nline two\r\n");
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
        expect_same(names, false);
    }
}

// A receiver without full duplex and with a small buffer: the sender must wait for a ZACK at
// least every buffer length, and uses CRC-16 when CRC-32 is not offered.
TEST_F(ZmodemPeer, SendHonoursTheReceiversBuffer)
{
    const struct { const char *name; int buffer; int flags; } cases[] = {
        {"2048-byte buffer, CRC-16", 2048, 0x00},
        {"512-byte buffer, CRC-32", 512, 0x20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        auto names = make_files({{"a.bin", 30000}, {"b.bin", 4096}});
        std::string peer = std::string(SMALL_RECEIVER) + " " + std::to_string(c.buffer) + " " +
                           std::to_string(c.flags) + " " + quoted(in().string());
        EXPECT_EQ(send(peer, names), 1);
        expect_same(names, false);
        EXPECT_EQ(read_file(in() / "verdict"), "ok");
    }
}

// Damage on the line: recovery by ZRPOS delivers identical bytes, or the engine reports failure.
TEST_F(ZmodemPeer, ThroughTheFaultRelay)
{
    const struct { const char *name; bool sending; std::string faults; bool must_succeed; } cases[] = {
        {"receive, flipped bits", false, "--flip 0.00002", true},
        {"receive, dropped and doubled bytes", false, "--drop 0.00001 --dup 0.00001", true},
        {"send, flipped bits", true, "--flip 0.00002", true},
        {"send, dropped and doubled bytes", true, "--drop 0.00001 --dup 0.00001", true},
        {"receive, line cut", false, "--cut-after 60000", false},
        {"send, line cut", true, "--cut-after 60000", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        auto names = make_files({{"a.bin", 300000}});
        std::string far = c.sending ? rz("-t 20") : sz("", names);
        std::string relay = std::string(FAULT_RELAY) + " --seed 7 --skip 200 " + c.faults + " stdio: " +
                            quoted("pty:" + far);
        int16_t result = c.sending ? send(relay, names) : receive(relay);
        if (c.must_succeed) {
            EXPECT_EQ(result, 1) << ::testing::PrintToString(messages_);
        } else {
            EXPECT_NE(result, 1);
        }
        if (result == 1)
            expect_same(names, !c.sending);
    }
}

}  // namespace
