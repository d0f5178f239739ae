// Scripts against a scripted host on a pseudo-terminal: dialogues, waits, labels, errors,
// capture and transfers.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>

#include "dialer/script.h"
#include "dialer/state.h"
#include "platform/headless/headless.h"
#include "runtime/log_file.h"
#include "runtime/wait.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "terminal/display.h"
#include "terminal/state.h"


namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A host that prints a login dialogue and records every byte it receives into heard.txt.
constexpr const char *login_host = R"(
import sys, os, time
heard = open('heard.txt', 'wb', buffering=0)
def out(s):
    os.write(1, s.encode())
def expect(word):
    got = b''
    while not got.endswith(word.encode()):
        c = os.read(0, 1)
        if not c: sys.exit(1)
        heard.write(c); got += c
out('Welcome to the test host\r\nlogin: ')
expect('\r')
out('\r\nPassword: ')
expect('\r')
out('\r\nLast login today\r\n$ ')
end = time.time() + 8
while time.time() < end:
    c = os.read(0, 1)
    if not c: break
    heard.write(c)
)";

class ScriptTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("orx-script-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        previous = fs::current_path();
        fs::current_path(dir);
        headless::reset();
        settings = default_settings();
        script_running = false;
        terminal_init();
        std::ofstream("host.py") << login_host;
        int error = 0;
        comm_provide_device("COM1", open_comm_device("pty:python3 -u host.py", error));
        ASSERT_EQ(OpenPort(no_window), 1);
    }
    void TearDown() override
    {
        close_port();
        log_close();
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    void run(const std::string &script)
    {
        std::ofstream("test.scr") << script;
        run_script(no_window, "test.scr");
        EXPECT_FALSE(script_running);
    }
    std::vector<std::string> boxes() const
    {
        std::vector<std::string> texts;
        for (const auto &b : headless::message_boxes())
            texts.push_back(b.text);
        return texts;
    }
    fs::path previous;
};

}  // namespace

TEST_F(ScriptTest, LoginDialogueIsAnsweredAndShown)
{
    run("# log in to the test host\n"
        "wait 5 \"login:\"\n"
        "type \"guest^M\"\n"
        "wait 5 \"PASSWORD:\"\n"
        "type \"secret\"\n"
        "cr\n"
        "wait 5 \"$ \"\n");
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(slurp("heard.txt").substr(0, 13), "guest\rsecret\r");
    bool shown = false;
    for (int r = 0; r < 5; ++r) {
        std::string text;
        for (int c = 0; c < 20; ++c)
            text += char(row_cells(r)[c] & 0xFF);
        shown = shown || text.starts_with("Last login today");
    }
    EXPECT_TRUE(shown);
}

TEST_F(ScriptTest, ErrorsBySeverity)
{
    const struct { const char *name, *script, *box, *heard; } cases[] = {
        {"a time-out under abort ends the script",
         "wait 1 \"never\"\ntype \"not sent\"\n", "'Wait' Timeout on 'never'", ""},
        {"under continue the error flag leads the jump",
         "severity continue\nwait 1 \"never\"\nif_err_goto Fallback\ntype \"skipped\"\n:fallback\ntype \"ok^M\"\n",
         nullptr, "ok\r"},
        {"a missing label ends the script", "goto nowhere\ntype \"x\"\n", "Label 'nowhere' Not Found", ""},
        {"an unknown word and a tab-cut argument are passed over",
         "frobnicate 3\ntype\t\"cut\"\ntype \"y^M\"\n", nullptr, "y\r"},
        {"sleepuntil checks its time", "sleepuntil 7:30\n", "Invalid Data Format (sleep)", ""},
        {"sleepuntil checks the hour", "sleepuntil 24:00\n", "Invalid Time (sleep)", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        headless::reset();
        run(c.script);
        if (c.box)
            EXPECT_EQ(boxes(), std::vector<std::string>{c.box});
        else
            EXPECT_TRUE(boxes().empty());
        pump_wait(1);
        EXPECT_EQ(slurp("heard.txt"), c.heard);
        close_port();
        int error = 0;
        comm_provide_device("COM1", open_comm_device("pty:python3 -u host.py", error));
        ASSERT_EQ(OpenPort(no_window), 1);
    }
}

TEST_F(ScriptTest, CaptureHoldsWhatArrived)
{
    std::snprintf(settings.config_file, sizeof settings.config_file, "host.vt");
    terminal_hooks.log_received = log_write;     // as the program wires the emulator
    run("capture on\nwait 5 \"login: \"\ncapture off\n");
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(slurp("host.LGF"), "Welcome to the test host\r\nlogin: ");
    EXPECT_EQ(fs::status("host.LGF").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Script, StartRefusals)
{
    headless::reset();
    settings = default_settings();
    script_running = false;
    run_script(no_window, nullptr);
    run_script(no_window, "/nonexistent/script.scr");
    script_running = true;
    run_script(no_window, "any.scr");
    script_running = false;
    ASSERT_EQ(headless::message_boxes().size(), 3u);
    EXPECT_EQ(headless::message_boxes()[0].text, "No Script File Specified!");
    EXPECT_EQ(headless::message_boxes()[1].text, "Unable to Open Script File!");
    EXPECT_EQ(headless::message_boxes()[2].text, "A Script is Already In Process!");
}

TEST_F(ScriptTest, TransfersStartedFromAScript)
{
    std::string data;
    for (int i = 0; i < 3000; ++i)
        data += char(i * 7 % 251);
    std::ofstream("payload.bin", std::ios::binary) << data;
    const struct { const char *name, *peer, *script, *received; } cases[] = {
        // rx restoring its terminal at exit takes its last ACK with it; a socket in between keeps it.
        {"xmodem upload to rx", "pty:socat - EXEC:'rx -q got.bin' 2>/dev/null; sleep 0.5", "xsend \"payload.bin\"\n",
         "got.bin"},
        {"kermit upload to C-Kermit", "pty:kermit -Y -q -i -a got.bin -r", "ksend \"payload.bin\"\n", "got.bin"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        close_port();
        fs::remove("got.bin");
        int error = 0;
        comm_provide_device("COM1", open_comm_device(c.peer, error));
        ASSERT_EQ(OpenPort(no_window), 1);
        headless::reset();
        run(c.script);
        EXPECT_EQ(boxes(), std::vector<std::string>{});
        pump_wait(4);
        std::string got = slurp(c.received);
        // XMODEM pads the last block with SUB characters.
        EXPECT_TRUE(got.size() >= data.size() && got.compare(0, data.size(), data) == 0) << got.size() << " bytes";
    }
}

TEST_F(ScriptTest, DialsThroughTheVirtualModemAndLogsIn)
{
    close_port();
    std::ofstream("book.txt") << "5551234 busy pty:python3 -u host.py\n";
    int error = 0;
    comm_provide_device("COM1", open_comm_device("modem:book.txt", error));
    ASSERT_EQ(OpenPort(no_window), 1);
    settings.dialmax = 3;
    run("dial \"555-1234\"\n"
        "wait 10 \"login:\"\n"
        "type \"guest^M\"\n"
        "wait 5 \"Password:\"\n"
        "type \"secret^M\"\n"
        "wait 5 \"$ \"\n");
    EXPECT_EQ(boxes(), std::vector<std::string>{});
    EXPECT_TRUE(modem_connected);
    EXPECT_TRUE(carrier_detect());
    EXPECT_EQ(slurp("heard.txt").substr(0, 13), "guest\rsecret\r");
}
