// The Open and Save as dialogs driven through the headless window layer, on a loopback port.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/dialogs.h"
#include "config/load.h"
#include "platform/headless/headless.h"
#include "serial/port.h"
#include "settings/settings.h"

// The shell's side of the dialogs.
static int port_items_enabled = 0;
// Stands in for the shell's function and counts its calls, so a test can tell whether the menu
// would have been updated. It needs external linkage for the dialog code to reach it, so it stays
// outside the unnamed namespace.
void enable_port_items_after_open_dialog() { ++port_items_enabled; }

namespace {

Window main_window = no_window;

namespace fs = std::filesystem;

// Gives each test a directory of its own as current directory, a fresh window layer and default
// settings. The dialogs then list, read and write real files there.
class ConfigDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless::reset();
        settings = default_settings();
        // Files chosen in the dialog count as later ones, so their start-up-only keys are ignored.
        settings.startup_loaded = true;
        port_items_enabled = 0;
        setenv("ORX_COM1", "/nonexistent/ttyS0", 1);   // only provided lines open
        setenv("ORX_COM2", "/nonexistent/ttyS1", 1);
        // Remembered before the change of directory below, so that TearDown can return to it.
        home_ = fs::current_path();
        // ctest runs each test in its own process, side by side
        dir_ = fs::path(testing::TempDir()) /
               (std::string("orx_config_") + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
        fs::current_path(dir_);
        main_window = create_main_window("WinORX", default_window_proc, 0, 0, 640, 480);
    }
    void TearDown() override
    {
        // The port is global and would stay open otherwise. The directory is left before it is
        // removed.
        close_port();
        fs::current_path(home_);
        fs::remove_all(dir_);
    }
    // Puts a loopback device behind the port name. It has to be called before the port is opened,
    // and again after a headless::reset where a test needs a fresh line.
    static void provide_line(const char *name = "COM1")
    {
        comm_provide_device(name, std::make_unique<LoopbackDevice>());
    }
    static void write_file(const fs::path &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }
    static std::string read_file(const fs::path &p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Finds an entry of list 3402 by its exact text; directories carry brackets, as in "[sub]".
    // The position is valid only until the list is filled again, so it is looked up anew after
    // each move.
    static int index_of(Window dlg, const std::string &entry)
    {
        for (int i = 0; i < lb_count(dlg, 3402); ++i)
            if (lb_text(dlg, 3402, i) == entry)
                return i;
        return -1;
    }
    static std::string last_box_text()
    {
        const auto &boxes = headless::message_boxes();
        return boxes.empty() ? "" : boxes.back().text;
    }

    fs::path home_, dir_;
};

// The handler is registered first and runs when dialog_box opens dialog 340. It copies what the
// dialog shows into variables of the test, which are checked once the dialog has ended.
TEST_F(ConfigDialogs, OpenListsConfigFilesAndDirectoriesAndLoadsTheChosenOne)
{
    write_file(dir_ / "host.vt", "name=Big Host\nbaud=9600\nport=1\n");
    write_file(dir_ / "OTHER.VT", "");
    write_file(dir_ / "notes.txt", "");
    provide_line();
    std::vector<std::string> entries;
    std::string path;
    headless::on_dialog(340, [&](Window dlg) {
        for (int i = 0; i < lb_count(dlg, 3402); ++i)
            entries.push_back(lb_text(dlg, 3402, i));
        path = dlg_item_text(dlg, 3401, 1024);
        headless::select_item(dlg, 3402, index_of(dlg, "host.vt"));
        headless::press(dlg, id_ok);
        // OK is already disabled when the press returns, which shows that the dialog has accepted
        // the choice.
        EXPECT_FALSE(headless::is_enabled(dlg, id_ok));
    });
    EXPECT_EQ(dialog_box(340, main_window, LOADCFG), 1);
    // Files come first, ordered without regard to case: by plain byte order OTHER.VT would stand
    // before host.vt. Directories follow, and notes.txt is left out.
    EXPECT_EQ(entries, (std::vector<std::string>{"host.vt", "OTHER.VT", "[..]", "[sub]"}));
    // The temporary directory may be reached through a symbolic link, so the shown path is
    // compared with the resolved one.
    EXPECT_EQ(fs::path(path), fs::canonical(dir_));
    EXPECT_STREQ(settings.config_file, "host.vt");
    EXPECT_STREQ(settings.name, "Big Host");
    // The load goes on to open the port named in the file, with the file's speed.
    EXPECT_EQ(open_port, 1);
    EXPECT_EQ(port_dcb.baud_rate, 9600);
    EXPECT_EQ(port_items_enabled, 1);
    EXPECT_EQ(get_window_text(main_window), "WinORX - Big Host");
}

TEST_F(ConfigDialogs, OpenMovesIntoADirectoryAndBackUp)
{
    write_file(dir_ / "sub" / "deep.vt", "name=deep\n");
    provide_line();
    std::vector<std::string> in_sub, back_up;
    std::string sub_path;
    headless::on_dialog(340, [&](Window dlg) {
        // With true the selection takes effect at once, with no press of OK. The way back up below
        // selects without it and then uses OK, so both ways are covered.
        headless::select_item(dlg, 3402, index_of(dlg, "[sub]"), true);
        for (int i = 0; i < lb_count(dlg, 3402); ++i)
            in_sub.push_back(lb_text(dlg, 3402, i));
        sub_path = dlg_item_text(dlg, 3401, 1024);
        headless::select_item(dlg, 3402, index_of(dlg, "[..]"));
        headless::press(dlg, id_ok);
        for (int i = 0; i < lb_count(dlg, 3402); ++i)
            back_up.push_back(lb_text(dlg, 3402, i));
        headless::select_item(dlg, 3402, index_of(dlg, "[sub]"), true);
        headless::select_item(dlg, 3402, index_of(dlg, "deep.vt"), true);
    });
    EXPECT_EQ(dialog_box(340, main_window, LOADCFG), 1);
    EXPECT_EQ(in_sub, (std::vector<std::string>{"deep.vt", "[..]"}));
    EXPECT_EQ(fs::path(sub_path), fs::canonical(dir_ / "sub"));
    EXPECT_EQ(back_up, (std::vector<std::string>{"[..]", "[sub]"}));
    EXPECT_STREQ(settings.name, "deep");
}

// Three dialogs run one after another on the same settings, so each part starts from what the one
// before left.
TEST_F(ConfigDialogs, OpenFailuresLeaveTitleAndMenuAlone)
{
    // A file that vanished after the listing: nothing is loaded.
    write_file(dir_ / "gone.vt", "name=gone\n");
    headless::on_dialog(340, [&](Window dlg) {
        headless::select_item(dlg, 3402, index_of(dlg, "gone.vt"));
        // Removed between listing and OK, so the dialog offers a name that can no longer be
        // opened.
        fs::remove(dir_ / "gone.vt");
        headless::press(dlg, id_ok);
    });
    EXPECT_EQ(dialog_box(340, main_window, LOADCFG), 0);
    EXPECT_EQ(last_box_text(), "Config File Not Opened!");
    // The mask keeps only the icon bits of the style, so the kind of buttons does not matter.
    EXPECT_EQ(headless::message_boxes().back().style & 0xF0, unsigned(mb_icon_exclamation));
    EXPECT_STREQ(settings.config_file, "");
    EXPECT_STREQ(settings.name, "");

    // The port will not open: the settings stay loaded, the port reports, nothing else changes.
    write_file(dir_ / "noport.vt", "name=No Port\nport=2\n");
    headless::on_dialog(340, [&](Window dlg) {
        headless::select_item(dlg, 3402, index_of(dlg, "noport.vt"), true);
    });
    // The result is 1 although the port failed: it tells that the file was loaded, not that the
    // line is open.
    EXPECT_EQ(dialog_box(340, main_window, LOADCFG), 1);
    EXPECT_STREQ(settings.name, "No Port");
    // rfind with position 0 tests whether the text begins with the words; what follows them is
    // left open.
    EXPECT_EQ(last_box_text().rfind("OpenComm error:", 0), 0u);
    EXPECT_EQ(port_items_enabled, 0);
    EXPECT_EQ(get_window_text(main_window), "WinORX");

    // Cancel loads nothing.
    headless::on_dialog(340, [&](Window dlg) {
        headless::select_item(dlg, 3402, index_of(dlg, "noport.vt"));
        headless::press(dlg, id_cancel);
    });
    // The part before left "No Port" here; cleared, the name shows whether Cancel loaded the file.
    settings.name[0] = 0;
    EXPECT_EQ(dialog_box(340, main_window, LOADCFG), 0);
    EXPECT_STREQ(settings.name, "");
}

TEST_F(ConfigDialogs, SaveAsWritesTheFileUnderAVtNameAndShowsIt)
{
    provide_line("COM2");
    settings.port = 2;
    settings.baud = 4800;
    settings.bits = 7;
    settings.parity = 2;
    settings.stop = 2;
    // The port must be open before saving, as the line settings in the file are taken from it.
    // Without one the dialog reports an error, as SaveAsRefusals shows.
    ASSERT_EQ(OpenPort(main_window), 1);
    std::snprintf(settings.config_file, sizeof settings.config_file, "OLD.VT");
    // Protocol 2 must appear as button 3314 being checked. The press of 3315 then changes it to 3,
    // which is written as ZMODEM.
    settings.protocol = 2;
    std::string shown_file;
    bool ymodem_checked = false;
    headless::on_dialog(330, [&](Window dlg) {
        shown_file = dlg_item_text(dlg, 3308);
        ymodem_checked = is_dlg_button_checked(dlg, 3314);
        headless::type_text(dlg, 3308, "myhost.txt");
        headless::type_text(dlg, 3309, "My Host");
        headless::type_text(dlg, 3310, "ab");
        headless::type_text(dlg, 3311, "my.scr");
        headless::press(dlg, 3315);
        headless::press(dlg, id_ok);
        EXPECT_FALSE(headless::is_enabled(dlg, id_ok));
    });
    EXPECT_EQ(dialog_box(330, main_window, MAKECFG), 1);
    EXPECT_EQ(shown_file, "OLD.VT");
    EXPECT_TRUE(ymodem_checked);
    EXPECT_STREQ(settings.config_file, "MYHOST.VT");
    EXPECT_EQ(settings.protocol, 3);
    EXPECT_EQ(get_window_text(main_window), "WinORX - My Host");
    const std::string text = read_file(dir_ / "MYHOST.VT");
    // Only the lines that matter here are searched for; the exact output is checked in the
    // writer's own test.
    for (const char *line : {"name=My Host\r\n", "answerback=ab\r\n", "login=my.scr\r\n", "port=2\r\n",
                             "baud=4800\r\n", "bits=7\r\n", "parity=even\r\n", "stop=2\r\n", "protocol=ZMODEM\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_TRUE(headless::message_boxes().empty());
}

TEST_F(ConfigDialogs, SaveAsRefusals)
{
    const struct { const char *name, *file; bool open_port; const char *box, *title; int result; } cases[] = {
        {"empty name", "", true, "No Filename Specified", "ORX - Save Config", 0},
        {"leading blank", " host", true, "No Filename Specified", "ORX - Save Config", 0},
        {"no port open", "host", false, "GetCommState Error!", "ORX", 0},
        {"cannot create", "missing/host", true, "File Not Opened!", "ORX", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one SetUp, so port, message boxes and window are renewed by hand. The
        // check for exactly one box depends on it.
        close_port();
        headless::reset();
        main_window = create_main_window("WinORX", default_window_proc, 0, 0, 640, 480);
        if (c.open_port) {
            provide_line();
            ASSERT_EQ(OpenPort(main_window), 1);
        }
        bool still_open = false;
        headless::on_dialog(330, [&](Window dlg) {
            headless::type_text(dlg, 3308, c.file);
            headless::press(dlg, id_ok);
            // Tells the two kinds of refusal apart: after a bad name the dialog stays for another
            // try, after a failed save it has ended. Only in the first case is Cancel still
            // needed.
            still_open = is_window_visible(dlg);
            if (still_open)
                headless::press(dlg, id_cancel);
        });
        EXPECT_EQ(dialog_box(330, main_window, MAKECFG), c.result);
        ASSERT_EQ(headless::message_boxes().size(), 1u);
        EXPECT_EQ(headless::message_boxes()[0].text, c.box);
        EXPECT_EQ(headless::message_boxes()[0].title, c.title);
        EXPECT_EQ(still_open, std::string(c.box) == "No Filename Specified");
        EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
        // A refused save must not leave a file behind, which matters for the row that fails
        // because no port is open.
        EXPECT_FALSE(fs::exists(dir_ / "HOST.VT"));
        EXPECT_EQ(get_window_text(main_window), "WinORX");
    }
}

TEST(SaveName, ExtensionForcedToVtAndNameUpperCased)
{
    // The extension starts at the first dot of the last path part, so a.b.c becomes A.VT while the
    // dot in dir.d does not count. The long name is cut to 29 characters, which gives 32 with
    // ".VT".
    const struct { const char *typed, *saved; } cases[] = {
        {"myhost.txt", "MYHOST.VT"},
        {"host", "HOST.VT"},
        {"a.b.c", "A.VT"},
        {"Host.vt", "HOST.VT"},
        {"dir.d/Sub/x.y", "dir.d/Sub/X.VT"},                  // existing directories keep their case
        {"abcdefghijklmnopqrstuvwxyz12345", "ABCDEFGHIJKLMNOPQRSTUVWXYZ123.VT"},   // fits config_file
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(config_file_name_for_saving(c.typed), c.saved);
    }
}

}  // namespace
