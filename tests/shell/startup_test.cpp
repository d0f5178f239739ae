// The program's start-up, menu states, reception and ending, headless with a local host on COM1.
#include "tests/shell/shell_fixture.h"

#include <cstring>
#include <map>

#include "shell/options.h"

namespace {

using namespace shell_test;

std::string row_text(int row)
{
    return trimmed(utf8_from_cells(row_cells(row), 80));
}

// The shell fixture with a host that greets and echoes, and ORX.GLB written by each test itself.
class Program : public Shell {
protected:
    void SetUp() override
    {
        Shell::SetUp();
        ::setenv("ORX_COM1", "pty:printf 'hello from the host\\r\\n'; exec cat", 1);
    }
    void write(const char *name, const std::string &text) { std::ofstream(name) << text; }
    bool start(const char *file = nullptr)
    {
        int code = 0;
        return start_program(file, code);
    }
    std::vector<std::string> boxes()
    {
        std::vector<std::string> texts;
        for (const auto &b : headless::message_boxes())
            texts.push_back(b.text);
        return texts;
    }
};

}  // namespace

TEST_F(Program, WithoutOrxGlbWarnsOnceAndRunsWithDefaults)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(boxes(), std::vector<std::string>{"ORX.GLB Not Found!"});
    EXPECT_EQ(settings.baud, 2400);
    EXPECT_EQ(get_window_text(main_window), "WinORX");
    EXPECT_EQ(headless::dialogs_opened(), std::vector<int>{110});    // the About box
    EXPECT_EQ(open_port, 1);
    EXPECT_EQ(menu_item_state(4000), MenuState::enabled);
}

TEST_F(Program, GlobalSettingsComeFromTheFirstPlaceThatHasThem)
{
    // Each place holds an ORX.GLB naming itself; the title tells which one was read.
    const struct { const char *name; std::vector<std::string> places; bool xdg_set; const char *read; } rows[] = {
        {"current directory first", {"cwd", "vt_dir", "xdg", "home"}, true, "cwd"},
        {"then VT_DIR", {"vt_dir", "xdg", "home"}, true, "vt_dir"},
        {"then XDG_CONFIG_HOME", {"xdg", "home"}, true, "xdg"},
        {"XDG_CONFIG_HOME hides ~/.config", {"home"}, true, ""},
        {"~/.config without XDG_CONFIG_HOME", {"home"}, false, "home"},
        {"a name differing in case", {"xdg-lower"}, true, "xdg-lower"},
    };
    const char *home = std::getenv("HOME");
    const std::string previous_home = home ? home : "";
    const std::map<std::string, fs::path> where = {
        {"cwd", dir / "ORX.GLB"},
        {"vt_dir", dir / "vt" / "ORX.GLB"},
        {"xdg", dir / "xdg" / "winorx" / "ORX.GLB"},
        {"xdg-lower", dir / "xdg" / "winorx" / "orx.glb"},
        {"home", dir / "home" / ".config" / "winorx" / "ORX.GLB"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        for (const auto &[label, path] : where)
            fs::remove(path);
        for (const auto &label : r.places) {
            fs::create_directories(where.at(label).parent_path());
            write(where.at(label).c_str(), "hello=off\nname=" + label + "\n");
        }
        ::setenv("VT_DIR", (dir / "vt").c_str(), 1);
        ::setenv("HOME", (dir / "home").c_str(), 1);
        if (r.xdg_set)
            ::setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        headless::reset();
        settings = default_settings();
        ASSERT_TRUE(start());
        if (r.read[0]) {
            EXPECT_EQ(get_window_text(main_window), std::string("WinORX - ") + r.read);
            EXPECT_TRUE(boxes().empty());
        } else {
            EXPECT_EQ(boxes(), std::vector<std::string>{"ORX.GLB Not Found!"});
        }
        destroy_window(main_window);
        shut_down();
        main_window = no_window;
    }
    ::setenv("HOME", previous_home.c_str(), 1);
}

TEST_F(Program, ReceptionShowsWhatTheHostSends)
{
    write("ORX.GLB", "hello=off\nname=Test Host\n");
    ASSERT_TRUE(start());
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(headless::dialogs_opened().empty());
    EXPECT_EQ(get_window_text(main_window), "WinORX - Test Host");
    EXPECT_TRUE(pump_until([] { return row_text(0) == "hello from the host"; })) << row_text(0);
}

TEST_F(Program, ClosingWhileConnectedAsksFirst)
{
    write("ORX.GLB", "hello=off\nhangup=hardware\nphone=5551234\n");
    ASSERT_TRUE(start());
    headless::queue_box_answer(id_no);
    send_message(main_window, Msg::close);
    EXPECT_EQ(boxes(), std::vector<std::string>{"OK to Break Connection?"});
    ASSERT_TRUE(is_window_visible(main_window));
    EXPECT_TRUE(pump_until([] { return row_text(0) == "hello from the host"; }));   // reception resumed
    headless::queue_box_answer(id_yes);
    send_message(main_window, Msg::close);
    EXPECT_EQ(open_port, 0);
    Message m;
    EXPECT_FALSE(get_message(m));            // the window is gone and the quit message posted
    main_window = no_window;
}

TEST_F(Program, DirectLineClosesWithoutAsking)
{
    write("ORX.GLB", "hello=off\n");
    ASSERT_TRUE(start());
    send_message(main_window, Msg::close);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(open_port, 0);
    main_window = no_window;
}

TEST_F(Program, MenuRulesAndRefusals)
{
    write("ORX.GLB", "hello=off\nphone=1\n");
    ASSERT_TRUE(start());
    send_message(main_window, Msg::init_menu);
    EXPECT_EQ(menu_item_state(4030), MenuState::greyed);      // a single phone number
    EXPECT_EQ(menu_item_state(4010), MenuState::greyed);      // no login script
    EXPECT_EQ(menu_item_state(2000), MenuState::greyed);      // no selection
    terminal_state.screen_held = true;
    int beeps = headless::beeps();
    send_message(main_window, Msg::command, 1090);
    EXPECT_EQ(headless::beeps(), beeps + 1);
    EXPECT_TRUE(headless::dialogs_opened().empty());
    terminal_state.screen_held = false;
}

TEST(Version, OnlyHelpAndVersionAreAnsweredBeforeStart)
{
    const struct { const char *arg; bool answered; const char *printed; } rows[] = {
        {"--help", true, "usage: winorx"},
        {"-h", true, "usage: winorx"},
        {"--version", true, "WinORX 1.0.0\n"},
        {"host.vt", false, ""},
        {"--helpme", false, ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.arg);
        std::string arg = r.arg;
        char name[] = "winorx";
        char *argv[] = {name, arg.data(), nullptr};
        int code = -1;
        testing::internal::CaptureStdout();
        EXPECT_EQ(answer_information_option(2, argv, code), r.answered);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.substr(0, std::strlen(r.printed)), r.printed);
        if (r.answered)
            EXPECT_EQ(code, 0);
        else
            EXPECT_EQ(out, "");
    }
}

TEST_F(Program, HostsZmodemStartOpensTheDownloadDialog)
{
    write("ORX.GLB", "hello=off\nflow=none\n");
    std::ofstream("sent.bin", std::ios::binary) << std::string(5000, 'z');
    fs::create_directories("in");
    ::setenv("DOWNLOAD_DIR", (dir / "in").c_str(), 1);
    ::setenv("ORX_COM1", "pty:sleep 0.5; exec sz -q sent.bin", 1);
    ASSERT_TRUE(start());
    // Minimised, the dialog ends with a box instead of waiting for its "Ok!" button.
    headless::on_dialog(241, [](Window dlg) {
        headless::press(dlg, 2112);
        headless::press(dlg, 1);
    });
    EXPECT_TRUE(pump_until([&] { return fs::exists(dir / "in" / "sent.bin") && fs::file_size(dir / "in" / "sent.bin") == 5000; }, 15000));
    EXPECT_EQ(headless::dialogs_opened(), std::vector<int>{241});
    EXPECT_EQ(boxes(), std::vector<std::string>{"File Transfer Complete"});
    ::unsetenv("DOWNLOAD_DIR");
}

TEST_F(Program, AutostartOffLeavesTheHostsStartOnTheScreen)
{
    write("ORX.GLB", "hello=off\nflow=none\nautostart=off\n");
    std::ofstream("sent.bin", std::ios::binary) << "x";
    ::setenv("ORX_COM1", "pty:sleep 0.3; exec sz -q sent.bin", 1);
    ASSERT_TRUE(start());
    pump_until([] { return false; }, 1500);
    EXPECT_TRUE(headless::dialogs_opened().empty());
}

TEST_F(Program, NumLockIsOnWhileFocusedAndTheUsersStateReturns)
{
    write("ORX.GLB", "hello=off\n");
    ASSERT_TRUE(start());
    set_key_toggle(vk_numlock, false);
    send_message(main_window, Msg::set_focus);
    EXPECT_TRUE(key_toggled(vk_numlock));
    send_message(main_window, Msg::kill_focus);
    EXPECT_FALSE(key_toggled(vk_numlock));
}
