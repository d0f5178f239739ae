// The program's start-up, menu states, reception and ending, headless with a local host on COM1.
#include "tests/shell/shell_fixture.h"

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

TEST(Version, HelpAndVersionPrintAndEnd)
{
    char name[] = "winorx", help[] = "--help", version[] = "--version";
    char *a[] = {name, help, nullptr}, *b[] = {name, version, nullptr};
    EXPECT_EQ(winorx_main(2, a), 0);
    EXPECT_EQ(winorx_main(2, b), 0);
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
