// The printing layer on the headless printer: placement, lines and pages, failures, the abort procedure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "settings/settings.h"
#include "shell/printer.h"
#include "shell/terminal_host.h"
#include "terminal/parser.h"
#include "terminal/state.h"

namespace {

using Lines = std::vector<std::string>;

// The headless printer's system font is 8 x 16 on a 2400 x 3300 page.
constexpr int cw = 8, lh = 16;

void print(const std::string &text) { printer_text(reinterpret_cast<const uint8_t *>(text.data()), int(text.size())); }
void feed(const std::string &bytes) { emulator_feed(reinterpret_cast<const uint8_t *>(bytes.data()), int(bytes.size())); }

class Printer : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless::reset();
        unsetenv("ORX_PRINTER");
        terminal_state.printer_controller = terminal_state.auto_print = false;
    }
    void TearDown() override { printer_end(); }
    static Lines &printed() { return headless::printed(); }
};

TEST_F(Printer, OpenStartsAJobSizedToThePage)
{
    ASSERT_EQ(printer_open(no_window), 1);
    EXPECT_EQ(printed(), Lines{"<start ORX>"});
    EXPECT_EQ(page_width, 2400 / cw);
    EXPECT_EQ(page_length, 3300 / lh);
    EXPECT_EQ(printer_column, 0);
    EXPECT_EQ(printer_line, 0);
    print("ab");
    print("cd");
    printer_column = 0;             // CR
    ++printer_line;                 // LF
    print("ef");
    printer_end();
    EXPECT_EQ(printed(), (Lines{"<start ORX>", "text 0,0 'ab'", "text 16,0 'cd'", "text 0,16 'ef'", "<page>", "<end>"}));
}

TEST_F(Printer, AFullLineGoesOnAtTheNextAndAFullPageEndsIt)
{
    ASSERT_EQ(printer_open(no_window), 1);
    page_width = 80;
    page_length = 2;
    print(std::string(85, 'x'));    // drawn on one line, its overflow past the edge
    EXPECT_EQ(printer_column, 0);
    EXPECT_EQ(printer_line, 1);
    print(std::string(80, 'y'));
    EXPECT_EQ(printer_line, 2);     // page_length itself is a line of the page
    print("z");
    EXPECT_EQ(printed().back(), "text 0," + std::to_string(2 * lh) + " 'z'");
    print(std::string(79, 'z'));
    EXPECT_EQ(printed().back(), "<page>");
    EXPECT_EQ(printer_line, 0);
    EXPECT_EQ(printer_column, 0);
    printed().clear();
    printer_new_page();
    print("q");
    EXPECT_EQ(printed(), (Lines{"<page>", "text 0,0 'q'"}));
}

TEST_F(Printer, OpenFailuresShowTheirMessageAndLeaveNoJob)
{
    const struct { const char *name, *message; headless::PrinterFaults faults; const char *device; } cases[] = {
        {"no default printer", "GetProfileString Failed!", {true, false, false, false, false}, nullptr},
        {"no device of that name", "CreateDC Failed!", {}, ",driver,LPT1:"},
        {"document not started", "STARTDOC Failed!", {false, true, false, false, false}, nullptr},
        {"no font metrics", "GetTextMetrics Failed!", {false, false, true, false, false}, nullptr},
        {"no page size", "GETPHYPAGESIZE Failed!", {false, false, false, true, false}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        headless::reset();
        headless::printer_faults() = c.faults;
        if (c.device)
            setenv("ORX_PRINTER", c.device, 1);
        else
            unsetenv("ORX_PRINTER");
        EXPECT_EQ(printer_open(no_window), 0);
        ASSERT_EQ(headless::message_boxes().size(), 1u);
        EXPECT_EQ(headless::message_boxes()[0].text, c.message);
        EXPECT_EQ(headless::message_boxes()[0].title, "");
        EXPECT_EQ(headless::message_boxes()[0].style & 0xF0, unsigned(mb_icon_exclamation));
        const size_t before = printed().size();
        print("lost");
        printer_end();
        EXPECT_EQ(printed().size(), before);
    }
}

// The emulator's printer controller through the program's host: text, tab, backspace, CR and
// LF move the printer position, and the line after the last starts a page at its top left.
TEST_F(Printer, PrinterControllerPlacesTextThroughTheProgramsHost)
{
    settings = default_settings();
    terminal_init();
    set_terminal_host(&port_and_printer_host());
    feed("\x1b[5i");
    ASSERT_TRUE(terminal_state.printer_controller);
    page_length = 2;
    feed("ab\tc\bd\r\ne\n\nf\x1b[4i");
    set_terminal_host(nullptr);
    EXPECT_FALSE(terminal_state.printer_controller);
    EXPECT_EQ(printed(), (Lines{"<start ORX>", "text 0,0 'ab'", "text 64,0 'c'", "text 64,0 'd'", "text 0,16 'e'",
                                "<page>", "text 0,0 'f'", "<page>", "<end>"}));
}

TEST_F(Printer, AFailedPageEndWhilePrintingStopsThePrinterModes)
{
    ASSERT_EQ(printer_open(no_window), 1);
    terminal_state.printer_controller = terminal_state.auto_print = true;
    page_width = 4;
    page_length = 0;
    headless::printer_faults().new_frame = true;
    print("abcd");
    EXPECT_TRUE(print_failed);
    EXPECT_FALSE(terminal_state.printer_controller);
    EXPECT_FALSE(terminal_state.auto_print);
    headless::printer_faults().new_frame = false;
    print("more");
    printer_end();
    EXPECT_EQ(printed(), (Lines{"<start ORX>", "text 0,0 'abcd'"}));
}

TEST_F(Printer, AFailedPageEndOnALineFeedDropsTheRestButKeepsTheModes)
{
    ASSERT_EQ(printer_open(no_window), 1);
    terminal_state.auto_print = true;
    headless::printer_faults().new_frame = true;
    printer_new_page();
    EXPECT_TRUE(print_failed);
    EXPECT_TRUE(terminal_state.auto_print);
    headless::printer_faults().new_frame = false;
    print("dropped");
    printer_new_page();
    printer_end();                  // neither another page end nor an end of document
    EXPECT_EQ(printed(), Lines{"<start ORX>"});
    ASSERT_EQ(printer_open(no_window), 1);
    EXPECT_FALSE(print_failed);
}

TEST_F(Printer, AbortProcedureWaitsOutAFullSpoolerWhileMessagesFlow)
{
    static int dispatched;
    dispatched = 0;
    const Window w = create_main_window("", [](Window wnd, Msg m, uintptr_t wp, intptr_t lp) -> long {
        if (m == Msg::command)
            ++dispatched;
        return default_window_proc(wnd, m, wp, lp);
    }, 0, 0, 10, 10);
    EXPECT_TRUE(PRINTABORT(1, 0));
    post_message(w, Msg::command, 1);
    const uint32_t start = get_tick_count();
    EXPECT_TRUE(PRINTABORT(1, -4));
    EXPECT_GE(get_tick_count() - start, 1200u);
    EXPECT_EQ(dispatched, 1);
}

TEST(PrinterDevice, ProfileEntrySplitsAtTheFirstTwoCommas)
{
    const struct { const char *entry, *name, *driver, *port; } cases[] = {
        {"HP LaserJet,HPPCL,LPT1:", "HP LaserJet", "HPPCL", "LPT1:"},
        {"HP LaserJet,HPPCL", "HP LaserJet", "HPPCL", ""},
        {"Printer", "Printer", "", ""},
        {"a,b,c,d", "a", "b", "c,d"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        const PrinterDevice d = split_printer_device(c.entry);
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.driver, c.driver);
        EXPECT_EQ(d.port, c.port);
    }
}

}  // namespace
