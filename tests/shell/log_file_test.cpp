// The log file: its numbered names, what it never overwrites, its mode, the notices and the
// menu check, and that it holds exactly what the host sent.
#include "tests/shell/shell_fixture.h"

#include <cstdio>

#include "runtime/log_file.h"

using namespace shell_test;

namespace {

constexpr int log_item = 1070;

fs::perms mode_of(const fs::path &p) { return fs::status(p).permissions() & fs::perms::all; }

void make_file(const std::string &name, const std::string &text = "keep")
{
    std::ofstream(name, std::ios::binary) << text;
}

// Every file of the scratch directory but ORX.GLB goes, so that each case starts alike.
void clear_directory()
{
    for (const auto &entry : fs::directory_iterator("."))
        if (entry.path().filename() != "ORX.GLB")
            fs::remove(entry.path());
}

}  // namespace

TEST_F(Shell, LogNamesComeFromTheConfigurationFileAndSkipWhatExists)
{
    start_with_loopback();
    const struct { const char *config_file; std::vector<std::string> existing; const char *expected; } cases[] = {
        {"C:\\HOSTS\\UNIX.VT", {}, "UNIX.L00"},
        {"C:\\HOSTS\\UNIX.VT", {"UNIX.L00", "UNIX.L01"}, "UNIX.L02"},
        {"B:host.vt", {}, "HOST.L00"},
        {"C:\\VERYLONGNAME", {}, "VERYLONG.L00"},
        {"hosts/unix.vt", {}, "UNIX.L00"},
        {"", {}, "WINORX.L00"},
        {"", {"WINORX.L00", "WINORX.L02"}, "WINORX.L01"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.config_file) + " -> " + c.expected);
        clear_directory();
        std::snprintf(settings.config_file, sizeof settings.config_file, "%s", c.config_file);
        for (const auto &name : c.existing)
            make_file(name);
        size_t boxes_before = headless::message_boxes().size();

        command(log_item);
        EXPECT_TRUE(log_file_open);
        EXPECT_TRUE(menu_item_checked(log_item));
        ASSERT_TRUE(fs::exists(c.expected));
        EXPECT_EQ(mode_of(c.expected), fs::perms::owner_read | fs::perms::owner_write);
        for (const auto &name : c.existing)
            EXPECT_EQ(file_bytes(name), "keep") << name;
        EXPECT_EQ(headless::message_boxes().size(), boxes_before);

        command(log_item);
        EXPECT_FALSE(log_file_open);
        EXPECT_FALSE(menu_item_checked(log_item));
        ASSERT_EQ(headless::message_boxes().size(), boxes_before + 1);
        const auto &box = headless::message_boxes().back();
        EXPECT_EQ(box.text, "Log File Closed");
        EXPECT_EQ(box.title, "WinORX");
        EXPECT_EQ(box.style & 0xF0, unsigned(mb_icon_information));
    }
}

TEST_F(Shell, AllHundredLogNamesTakenOpensNone)
{
    start_with_loopback();
    char name[16];
    for (int n = 0; n < 100; ++n) {
        std::snprintf(name, sizeof name, "WINORX.L%02d", n);
        make_file(name);
    }
    command(log_item);
    EXPECT_FALSE(log_file_open);
    EXPECT_FALSE(menu_item_checked(log_item));
    ASSERT_EQ(headless::message_boxes().size(), 1u);
    EXPECT_EQ(headless::message_boxes()[0].text, "Too Many Log Files!");
    EXPECT_EQ(headless::message_boxes()[0].title, "");
    EXPECT_EQ(headless::message_boxes()[0].style & 0xF0, unsigned(mb_icon_exclamation));
    EXPECT_EQ(file_bytes("WINORX.L00"), "keep");
}

// A name that is a link to elsewhere counts as taken: the log never lands outside the directory.
TEST_F(Shell, LogNameThatIsADanglingLinkIsPassedOver)
{
    start_with_loopback();
    fs::create_directory("elsewhere");
    fs::create_symlink("elsewhere/secret", "WINORX.L00");
    command(log_item);
    EXPECT_TRUE(log_file_open);
    EXPECT_TRUE(fs::exists("WINORX.L01"));
    EXPECT_FALSE(fs::exists("elsewhere/secret"));
    command(log_item);
}

// A host prints text, controls and every 8-bit byte; the log holds them byte for byte.
TEST_F(Shell, LogHoldsExactlyWhatTheHostSent)
{
    std::string sent = "login: user\r\n\tTabbed\bX\a\r\n\x1b[1mbold\x1b[0m \x1b[7;1H\x1b[K\x1b[2J\x1b[H";
    for (int b = 1; b < 256; ++b)
        sent += char(b);                 // NUL is the one byte the driver drops
    sent += "\r\nlatin-1: \xe9\xe8\xfc\xa3, C1: \x84\x85\x88, DEL \x7f end\r\n";
    std::string fixture;
    for (int i = 0; i < 8; ++i)          // more than one tick's worth
        fixture += sent;
    make_file("host.bin", fixture);

    start_with_host("sleep 0.3; cat host.bin; exec sleep 30", "flow=none\n");
    command(log_item);
    ASSERT_TRUE(log_file_open);
    ASSERT_TRUE(pump_until([] { return fs::file_size("WINORX.L00") >= 8 * 300; }, 5000));
    pump_until([&] { return fs::file_size("WINORX.L00") >= fixture.size(); }, 3000);
    pump_for(200);                       // nothing more may come
    command(log_item);
    std::string logged = file_bytes("WINORX.L00");
    ASSERT_EQ(logged.size(), fixture.size());
    EXPECT_TRUE(logged == fixture);
}
