// The setup dialogs driven headless by control id: their effect on the settings and on the
// running emulator, the printer modes, Reset, clamping and cutting, and a save-and-load round trip.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "config/load.h"
#include "config/setup_dialogs.h"
#include "config/text_values.h"
#include "config/writer.h"
#include "dialer/dialer.h"
#include "platform/comm.h"
#include "platform/headless/headless.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "shell/printer.h"
#include "shell/terminal_host.h"
#include "terminal/charsets.h"
#include "terminal/colours.h"
#include "terminal/display.h"
#include "terminal/state.h"

namespace {

TerminalState &t = terminal_state;

// What the Terminal dialog can change, compared as a whole so that a row shows nothing else moved.
struct TerminalView {
    int16_t terminal, backsp, screen, charset, keypad, wrap, bell, echo, scroll, utf8;
    bool keypad_app, cursor_keys_app, display_controls, auto_print, printer_controller;
    bool operator==(const TerminalView &) const = default;
};
void PrintTo(const TerminalView &v, std::ostream *os)
{
    *os << "terminal " << v.terminal << " backsp " << v.backsp << " screen " << v.screen << " charset " << v.charset
        << " keypad " << v.keypad << " wrap " << v.wrap << " bell " << v.bell << " echo " << v.echo << " scroll "
        << v.scroll << " utf8 " << v.utf8 << " keypad_app " << v.keypad_app << " cursor_keys_app " << v.cursor_keys_app << " controls "
        << v.display_controls << " auto_print " << v.auto_print << " printer_controller " << v.printer_controller;
}
TerminalView terminal_view()
{
    const Settings &s = settings;
    return {s.terminal, s.backsp, s.screen, s.charset, s.keypad, s.wrap, s.bell, s.echo, s.scroll, s.utf8,
            t.keypad_app, t.cursor_keys_app, t.display_controls, t.auto_print, t.printer_controller};
}

int resume_calls = 0;

// The program's host, with the driver's resume counted instead of sent.
struct CountingHost : PortAndPrinterHost {
    void resume_output() override { ++resume_calls; }
};
CountingHost counting_host;

class Setup : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless::reset();
        unsetenv("ORX_PRINTER");
        setenv("ORX_COM1", "/nonexistent/ttyS0", 1);   // only provided lines open
        settings = default_settings();
        settings.startup_loaded = true;
        settings.wrap = settings.bell = 1;
        terminal_init();
        t.display_colours = 16;
        t.display_height = 768;
        set_colours(black, white);
        modem_initialized = true;
        resume_calls = 0;
        set_terminal_host(&counting_host);
        main = create_main_window("WinORX", default_window_proc, 0, 0, 640, 480);
    }
    void TearDown() override
    {
        printer_end();
        t.printer_controller = t.auto_print = false;
        close_port();
        set_terminal_host(nullptr);
    }
    // Runs dialog `id` with `script` played right after it opened; the dialog's result.
    int run(int id, DialogProc proc, std::function<void(Window)> script)
    {
        headless::on_dialog(id, std::move(script));
        return dialog_box(id, main, proc);
    }
    static void press_all(Window dlg, const std::vector<int> &ids)
    {
        for (int id : ids)
            headless::press(dlg, id);
    }
    static int count_printed(const std::string &what)
    {
        int n = 0;
        for (const auto &line : headless::printed())
            n += line.rfind(what, 0) == 0;
        return n;
    }
    Window main = no_window;
};

// Terminal

TEST_F(Setup, TerminalChangesApplyOnOkAndNotOnCancel)
{
    const struct {
        const char *name;
        std::vector<int> clicks;
        void (*change)(TerminalView &);
    } rows[] = {
        {"VT100", {3103}, [](TerminalView &v) { v.terminal = vt100; }},
        {"VT52", {3104}, [](TerminalView &v) { v.terminal = vt52; }},
        {"the last click of a group wins", {3104, 3103, 3102}, [](TerminalView &) {}},
        {"application keypad", {3106}, [](TerminalView &v) { v.keypad_app = true; }},
        {"application cursor keys", {3109}, [](TerminalView &v) { v.cursor_keys_app = true; }},
        {"backspace sends BS", {3113}, [](TerminalView &v) { v.backsp = 8; }},
        {"inverse screen", {3116}, [](TerminalView &v) { v.screen = 1; }},
        {"IBM characters", {3119}, [](TerminalView &v) { v.charset = charset_ibm; }},
        {"ANSI characters", {3120}, [](TerminalView &v) { v.charset = charset_ansi; }},
        {"IBM edit keys", {3123}, [](TerminalView &v) { v.keypad = 1; }},
        {"controls displayed", {3126}, [](TerminalView &v) { v.display_controls = true; }},
        {"auto wrap off", {3127}, [](TerminalView &v) { v.wrap = 0; }},
        {"bell off", {3130}, [](TerminalView &v) { v.bell = 0; }},
        {"local echo on", {3131}, [](TerminalView &v) { v.echo = 1; }},
        {"a check box clicked twice is as it was", {3131, 3131}, [](TerminalView &) {}},
        {"smooth scroll on", {3132}, [](TerminalView &v) { v.scroll = 1; }},
        {"UTF-8 on", {3133}, [](TerminalView &v) { v.utf8 = 1; }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const TerminalView before = terminal_view();
        EXPECT_EQ(run(310, CHGTERM, [&](Window dlg) { press_all(dlg, row.clicks); headless::press(dlg, id_cancel); }), 0);
        EXPECT_EQ(terminal_view(), before);

        bool ok_disabled = false;
        EXPECT_EQ(run(310, CHGTERM, [&](Window dlg) {
            press_all(dlg, row.clicks);
            headless::press(dlg, id_ok);
            ok_disabled = !headless::is_enabled(dlg, id_ok);
        }), 1);
        TerminalView expected = before;
        row.change(expected);
        EXPECT_EQ(terminal_view(), expected);
        EXPECT_TRUE(ok_disabled);
        // Back to the start for the next row.
        settings.terminal = vt200, settings.backsp = 127, settings.screen = 0, settings.charset = 0;
        settings.keypad = 0, settings.wrap = settings.bell = 1, settings.echo = settings.scroll = settings.utf8 = 0;
        t.keypad_app = t.cursor_keys_app = t.display_controls = false;
    }
}

TEST_F(Setup, TerminalOpensWithTheCurrentValues)
{
    settings.terminal = vt52, settings.backsp = 8, settings.screen = 1, settings.charset = charset_ansi;
    settings.keypad = 1, settings.wrap = 0, settings.echo = 1, settings.scroll = 1, settings.utf8 = 1;
    t.keypad_app = true, t.display_controls = true;
    std::vector<int> checked;
    run(310, CHGTERM, [&](Window dlg) {
        for (int id = 3102; id <= 3133; ++id)
            if (is_dlg_button_checked(dlg, id))
                checked.push_back(id);
    });
    EXPECT_EQ(checked, (std::vector<int>{3104, 3106, 3110, 3113, 3116, 3120, 3123, 3126, 3130, 3131, 3132, 3133}));
}

TEST_F(Setup, TerminalLevelOutOfRangeBecomesVt200AndCharsetsNeedTheLargeNormalWindow)
{
    const struct {
        const char *name;
        bool small_window;
        int rows;
        bool charsets_enabled;
    } rows[] = {
        {"large window", false, 24, true},
        {"small window", true, 24, false},
        {"maximised", false, 40, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        settings.terminal = 7;
        t.small_window = row.small_window;
        t.screen_rows = int16_t(row.rows);
        bool vt200_checked = false;
        std::vector<bool> enabled;
        run(310, CHGTERM, [&](Window dlg) {
            vt200_checked = is_dlg_button_checked(dlg, 3102);
            for (int id : {3118, 3119, 3120})
                enabled.push_back(headless::is_enabled(dlg, id));
        });
        EXPECT_EQ(settings.terminal, vt200);
        EXPECT_TRUE(vt200_checked);
        EXPECT_EQ(enabled, std::vector<bool>(3, row.charsets_enabled));
    }
}

TEST_F(Setup, PrinterModesNeverBothOnAndOneJobForWhicheverIs)
{
    enum Mode { none, controller, autoprint };
    const struct {
        const char *name;
        Mode before;
        std::vector<int> clicks;      // 3129 Print Ctrl, 3128 Auto Print
        bool printer_fails;
        Mode after;
        int jobs_started, jobs_ended;
    } rows[] = {
        {"Print Ctrl starts a job", none, {3129}, false, controller, 1, 0},
        {"Auto Print starts a job", none, {3128}, false, autoprint, 1, 0},
        {"both checked: only the printer controller", none, {3129, 3128}, false, controller, 1, 0},
        {"Print Ctrl off ends the job", controller, {3129}, false, none, 0, 1},
        {"Auto Print off ends the job", autoprint, {3128}, false, none, 0, 1},
        {"Auto Print added to Print Ctrl: no change", controller, {3128}, false, controller, 0, 0},
        {"Print Ctrl added to Auto Print: no change", autoprint, {3129}, false, autoprint, 0, 0},
        {"Print Ctrl to Auto Print keeps the job", controller, {3129, 3128}, false, autoprint, 0, 0},
        {"Auto Print to Print Ctrl keeps the job", autoprint, {3128, 3129}, false, controller, 0, 0},
        {"no printer: the mode stays off", none, {3129}, true, none, 0, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.before != none) {
            ASSERT_EQ(printer_open(main), 1);
        }
        t.printer_controller = row.before == controller;
        t.auto_print = row.before == autoprint;
        headless::printed().clear();
        headless::printer_faults().no_default_printer = row.printer_fails;
        const size_t boxes_before = headless::message_boxes().size();
        run(310, CHGTERM, [&](Window dlg) { press_all(dlg, row.clicks); headless::press(dlg, id_ok); });
        EXPECT_EQ(t.printer_controller, row.after == controller);
        EXPECT_EQ(t.auto_print, row.after == autoprint);
        EXPECT_EQ(count_printed("<start"), row.jobs_started);
        EXPECT_EQ(count_printed("<end"), row.jobs_ended);
        EXPECT_EQ(headless::message_boxes().size() - boxes_before, row.printer_fails ? 1u : 0u);
        headless::printer_faults() = {};
        printer_end();
    }
}

TEST_F(Setup, ResetActsAtOnceAndStaysWhateverEndsTheDialog)
{
    for (int ending : {id_ok, id_cancel}) {
        SCOPED_TRACE(ending == id_ok ? "then Ok" : "then Cancel");
        comm_provide_device("COM1", std::make_unique<LoopbackDevice>());
        ASSERT_EQ(OpenPort(main), 1);
        ASSERT_EQ(printer_open(main), 1);
        settings.terminal = vt52, settings.backsp = 8, settings.keypad = 1, settings.screen = 1;
        settings.wrap = 0, settings.bell = 0, settings.scroll = 1, settings.echo = 1;
        t.keypad_app = t.cursor_keys_app = t.insert_mode = t.printer_controller = true;
        t.sgr_attr = ATTR_REVERSE | ATTR_BOLD;
        use_font(FontId::special);
        resume_calls = 0;
        std::vector<int> checked;
        bool reset_enabled = true;
        run(310, CHGTERM, [&](Window dlg) {
            headless::press(dlg, 8);
            reset_enabled = headless::is_enabled(dlg, 8);
            for (int id = 3102; id <= 3133; ++id)
                if (is_dlg_button_checked(dlg, id))
                    checked.push_back(id);
            headless::press(dlg, ending);
        });
        EXPECT_FALSE(reset_enabled);
        EXPECT_EQ(checked, (std::vector<int>{3102, 3107, 3110, 3112, 3116, 3118, 3122, 3125, 3127, 3130}));
        EXPECT_EQ(terminal_view(), (TerminalView{vt200, 127, 1, 0, 0, 1, 1, 0, 0, 0, false, false, false, false, false}));
        EXPECT_FALSE(t.insert_mode);
        EXPECT_EQ(t.sgr_attr, 0);
        EXPECT_EQ(t.font_in_use, FontId::normal);
        EXPECT_TRUE(t.drawing_inverse);        // the inverse screen alone, the reverse rendition gone
        EXPECT_EQ(count_printed("<end"), 1);
        EXPECT_EQ(resume_calls, 1);
        close_port();
        headless::printed().clear();
    }
}

TEST_F(Setup, ResetWithoutAPortLeavesTheLineAndKeepsTheIbmFont)
{
    settings.charset = charset_ibm;
    use_font(FontId::oem_fixed);
    run(310, CHGTERM, [&](Window dlg) { headless::press(dlg, 8); headless::press(dlg, id_ok); });
    EXPECT_EQ(resume_calls, 0);
    EXPECT_EQ(t.font_in_use, FontId::oem_fixed);
    EXPECT_EQ(settings.charset, charset_ibm);
}

// Dialer

TEST_F(Setup, DialerTakesItsFieldsClampedAndCut)
{
    const struct {
        const char *name;
        std::vector<std::pair<int, std::string>> typed;
        std::vector<int> clicks;
        std::function<void()> check;
    } rows[] = {
        {"a new init string is sent before the next dial", {{3503, "ATZ"}}, {},
         [] { EXPECT_STREQ(settings.init, "ATZ"); EXPECT_FALSE(modem_initialized); }},
        {"a new prefix alone does not resend it", {{3512, "9,"}}, {},
         [] { EXPECT_STREQ(settings.dialprefix, "9,"); EXPECT_TRUE(modem_initialized); }},
        {"init: 63 typed, 62 kept", {{3503, std::string(70, 'A')}}, {},
         [] { EXPECT_EQ(std::string(settings.init), std::string(62, 'A')); }},
        {"prefix: 19 kept", {{3512, std::string(40, '1')}}, {},
         [] { EXPECT_EQ(std::string(settings.dialprefix), std::string(19, '1')); }},
        {"suffix: 7 kept", {{3514, "ABCDEFGHIJ"}}, {}, [] { EXPECT_STREQ(settings.dialsuffix, "ABCDEFG"); }},
        {"dialmax 0 becomes 1", {{3508, "0"}}, {}, [] { EXPECT_EQ(settings.dialmax, 1); }},
        {"dialmax not a number becomes 1", {{3508, "lots"}}, {}, [] { EXPECT_EQ(settings.dialmax, 1); }},
        {"dialwait 5 becomes 15", {{3510, "5"}}, {}, [] { EXPECT_EQ(settings.dialwait, 15); }},
        {"dialwait beyond 16 bits stays at the top", {{3510, "70000"}}, {}, [] { EXPECT_EQ(settings.dialwait, 32767); }},
        {"numbers in range kept", {{3508, "7"}, {3510, "60"}}, {},
         [] { EXPECT_EQ(settings.dialmax, 7); EXPECT_EQ(settings.dialwait, 60); }},
        {"pulse dialling", {}, {3506}, [] { EXPECT_EQ(settings.dialmethod, 1); }},
        {"hardware hang-up", {}, {3517}, [] { EXPECT_EQ(settings.hangup, 0); }},
        {"unchanged", {}, {}, [] {
             EXPECT_STREQ(settings.init, "AT&F");
             EXPECT_EQ(settings.dialmethod, 0);
             EXPECT_EQ(settings.hangup, 1);
             EXPECT_TRUE(modem_initialized);
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        copy_text(settings.init, "AT&F");
        settings.dialprefix[0] = settings.dialsuffix[0] = 0;
        settings.dialmax = 30, settings.dialwait = 40, settings.dialmethod = 0, settings.hangup = 1;
        modem_initialized = true;
        const auto type_and_click = [&](Window dlg) {
            for (const auto &[id, text] : row.typed)
                headless::type_text(dlg, id, text);
            press_all(dlg, row.clicks);
        };
        EXPECT_EQ(run(350, CHGDIAL, [&](Window dlg) { type_and_click(dlg); headless::press(dlg, id_cancel); }), 0);
        EXPECT_STREQ(settings.init, "AT&F");
        EXPECT_EQ(settings.dialmax, 30);
        EXPECT_EQ(settings.dialmethod, 0);
        EXPECT_EQ(run(350, CHGDIAL, [&](Window dlg) { type_and_click(dlg); headless::press(dlg, id_ok); }), 1);
        row.check();
    }
}

TEST_F(Setup, DialerOpensWithTheCurrentValues)
{
    copy_text(settings.init, "ATZ");
    copy_text(settings.dialprefix, "9,");
    copy_text(settings.dialsuffix, ";");
    settings.dialmax = 3, settings.dialwait = 45, settings.dialmethod = 1, settings.hangup = 0;
    std::vector<std::string> texts;
    std::vector<int> checked;
    run(350, CHGDIAL, [&](Window dlg) {
        for (int id : {3503, 3508, 3510, 3512, 3514})
            texts.push_back(dlg_item_text(dlg, id));
        for (int id : {3505, 3506, 3516, 3517})
            if (is_dlg_button_checked(dlg, id))
                checked.push_back(id);
    });
    EXPECT_EQ(texts, (std::vector<std::string>{"ATZ", "3", "45", "9,", ";"}));
    EXPECT_EQ(checked, (std::vector<int>{3506, 3517}));
}

// Numbers

TEST_F(Setup, NumbersShowEntriesUpToTheFirstEmptyAndKeepNineteenCharacters)
{
    copy_text(settings.phone[0], "5551234");
    copy_text(settings.phone[2], "5559999");      // after a gap: not shown
    std::vector<std::string> shown;
    run(380, CHGPHON, [&](Window dlg) {
        for (int id = 3812; id <= 3821; ++id)
            shown.push_back(dlg_item_text(dlg, id));
    });
    std::vector<std::string> expected(10);
    expected[0] = "5551234";
    EXPECT_EQ(shown, expected);
    EXPECT_STREQ(settings.phone[2], "5559999");   // cancelled

    copy_text(settings.phone[1], "1234567890123456789012345");   // 25 characters from a file
    run(380, CHGPHON, [&](Window dlg) { headless::press(dlg, id_ok); });
    EXPECT_STREQ(settings.phone[1], "1234567890123456789");
}

TEST_F(Setup, NumbersClearingEntryTwoEndsTheListThere)
{
    for (int i = 0; i < phone_count; ++i)
        copy_text(settings.phone[i], std::to_string(100 + i));
    run(380, CHGPHON, [&](Window dlg) {
        headless::type_text(dlg, 3813, "");
        headless::press(dlg, id_ok);
    });
    EXPECT_STREQ(settings.phone[0], "100");
    EXPECT_STREQ(settings.phone[1], "");
    std::FILE *f = std::tmpfile();
    ASSERT_TRUE(write_settings(f, 1, Dcb{}));
    std::rewind(f);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    EXPECT_NE(text.find("phone=100\r\n"), std::string::npos);
    EXPECT_EQ(text.find("phone=", text.find("phone=100") + 1), std::string::npos);
}

// Colors

TEST_F(Setup, ColoursOpenOnTheCurrentOnesAndApplyOnOk)
{
    const struct {
        const char *name;
        int display_colours;
        int fg_button, bg_button;
        uint32_t fg, bg;
    } rows[] = {
        {"yellow on blue, 16 colours: a half-bright blue", 16, 3609, 3613, 0xFFFF00, 0x00007F},
        {"red on cyan, 16 colours: a dark cyan", 16, 3606, 3616, 0xFF0000, 0x007F7F},
        {"black on cyan: the bright cyan", 16, 3603, 3616, 0x000000, 0x00FFFF},
        {"white on magenta, 8 colours: full strength", 8, 3610, 3617, 0xFFFFFF, 0xFF00FF},
        {"green on red", 8, 3605, 3615, 0x00FF00, 0xFF0000},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        t.display_colours = row.display_colours;
        set_colours(white, black);
        EXPECT_EQ(run(360, CHGCOLR, [&](Window dlg) {
            headless::press(dlg, row.fg_button);
            headless::press(dlg, row.bg_button);
            headless::press(dlg, id_cancel);
        }), 0);
        EXPECT_EQ(fg_colour, 0xFFFFFFu);
        EXPECT_EQ(bg_colour, 0x000000u);
        EXPECT_EQ(run(360, CHGCOLR, [&](Window dlg) {
            headless::press(dlg, row.fg_button);
            headless::press(dlg, row.bg_button);
            headless::press(dlg, id_ok);
        }), 1);
        EXPECT_EQ(fg_colour, row.fg);
        EXPECT_EQ(bg_colour, row.bg);
        std::vector<int> checked;
        run(360, CHGCOLR, [&](Window dlg) {
            for (int id = 3603; id <= 3619; ++id)
                if (is_dlg_button_checked(dlg, id))
                    checked.push_back(id);
        });
        EXPECT_EQ(checked, (std::vector<int>{row.fg_button, row.bg_button}));
    }
}

// Function keys

TEST_F(Setup, FunctionKeysShowTheirStringsAndKeepNineteenCharacters)
{
    copy_text(settings.fkey[0], "dir^M");
    std::string f1_shown;
    EXPECT_EQ(run(370, CHGFUNC, [&](Window dlg) {
        f1_shown = dlg_item_text(dlg, 3713);
        headless::type_text(dlg, 3713, "changed");
        headless::press(dlg, id_cancel);
    }), 0);
    EXPECT_EQ(f1_shown, "dir^M");
    EXPECT_STREQ(settings.fkey[0], "dir^M");

    EXPECT_EQ(run(370, CHGFUNC, [&](Window dlg) {
        headless::type_text(dlg, 3713, "");
        headless::type_text(dlg, 3722, "@login.scr");
        headless::type_text(dlg, 3724, "a very long string for F12");
        headless::press(dlg, id_ok);
    }), 1);
    EXPECT_STREQ(settings.fkey[0], "");
    EXPECT_STREQ(settings.fkey[9], "@login.scr");
    EXPECT_STREQ(settings.fkey[11], "a very long string ");
}

// Save as and Open

std::string written_settings()
{
    std::FILE *f = std::tmpfile();
    EXPECT_TRUE(write_settings(f, 1, Dcb{}));
    std::rewind(f);
    std::string text(8192, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    return text;
}

TEST_F(Setup, ChangesSavedAndLoadedAgainGiveTheSameSettings)
{
    run(310, CHGTERM, [](Window dlg) { press_all(dlg, {3103, 3113, 3116, 3120, 3127, 3131, id_ok}); });
    run(350, CHGDIAL, [](Window dlg) {
        headless::type_text(dlg, 3508, "3");
        headless::type_text(dlg, 3510, "5");
        headless::press(dlg, id_ok);
    });
    run(380, CHGPHON, [](Window dlg) {
        headless::type_text(dlg, 3812, "5551234");
        headless::type_text(dlg, 3813, "1-800-555-0000,,123");
        headless::press(dlg, id_ok);
    });
    run(360, CHGCOLR, [](Window dlg) { press_all(dlg, {3609, 3613, id_ok}); });
    run(370, CHGFUNC, [](Window dlg) {
        headless::type_text(dlg, 3722, "@upload.scr");
        headless::type_text(dlg, 3713, "^[[A");
        headless::press(dlg, id_ok);
    });
    const std::string saved = written_settings();
    for (const char *line : {"terminal=VT100", "backsp=BS", "screen=inverse", "charset=ANSI", "wrap=off", "echo=on",
                             "dialmax=3", "dialwait=15", "phone=1-800-555-0000,,123", "forecolor=brown",
                             "backcolor=blue", "f10=@upload.scr", "f1=^[[A"})
        EXPECT_NE(saved.find(std::string(line) + "\r\n"), std::string::npos) << line;

    settings = default_settings();
    settings.startup_loaded = true;
    set_colours(black, white);
    std::FILE *f = std::tmpfile();
    std::fputs(saved.c_str(), f);
    std::rewind(f);
    load_settings(f);
    EXPECT_EQ(written_settings(), saved);
}

}  // namespace
