// VT52 mode: cursor addressing, erasing, graphics, identification and the printer switches.
#include <gtest/gtest.h>

#include "tests/terminal/support.h"

namespace {

TEST(Vt52, Sequences)
{
    // ESC Y sends row and column with 0x20 added: 0x37 is row 23, 0x6f column 79 and % (0x25) is
    // 5. From 5,5 the moves A A C B D D end at row 5 - 2 + 1 = 4 and column 5 + 1 - 2 = 4. In the
    // C0 row the line feed keeps column 1, the tab goes to 8 and the d leaves the cursor at 9.
    const struct { const char *name; std::string in; int row, col; std::vector<std::pair<int, std::string>> rows; std::string replies; } cases[] = {
        {"ESC Y 0x20 0x20 homes", "abc\x1bY  ", 0, 0, {}, ""},
        {"ESC Y to row 23, column 79", "\x1bY\x37\x6f", 23, 79, {}, ""},
        {"ESC Y beyond the screen is limited", "\x1bY\x7f\x20", 23, 0, {}, ""},
        {"ESC A, B, C, D move one step", "\x1bY%%\x1b" "A\x1b" "A\x1b" "C\x1b" "B\x1b" "D\x1b" "D", 4, 4, {}, ""},
        {"ESC A stops at row 0", "\x1b" "A\x1b" "A", 0, 0, {}, ""},
        {"ESC H homes", "\x1bY%%\x1bH", 0, 0, {}, ""},
        {"ESC K erases to the end of the line", "abcdef\x1bY  \x1b" "C\x1b" "C\x1bK", 0, 2, {{0, "ab"}}, ""},
        {"ESC J erases to the end of the screen", "l0\r\nl1\r\nl2\x1bY!!\x1bJ", 1, 1, {{0, "l0"}, {1, "l"}, {2, ""}}, ""},
        {"ESC I on row 0 inserts a line at the top", "top\x1bH\x1bI", 0, 0, {{0, ""}, {1, "top"}}, ""},
        {"ESC F draws graphics, ESC G returns", "\x1b" "Fqx\x1bGq", 0, 3, {{0, "\u2500\u2502q"}}, ""},
        {"ESC Z identifies", "\x1bZ", 0, 0, {}, "\x1b/Z"},
        {"other sequences are ignored at once", "\x1b[2Jx", 0, 3, {{0, "2Jx"}}, ""},
        {"C0 controls still work", "ab\rc\n\td", 1, 9, {{0, "cb"}, {1, "        d"}}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestTerminal t(vt52);
        t.feed(c.in);
        EXPECT_EQ(t.cursor_row(), c.row);
        EXPECT_EQ(t.cursor_col(), c.col);
        // Checks just the rows a case lists; cases with an empty list test the cursor and replies
        // alone.
        for (const auto &[r, text] : c.rows) EXPECT_EQ(t.row(r), text) << "row " << r;
        EXPECT_EQ(t.replies(), c.replies);
    }
}

TEST(Vt52, CursorRightStopsAtColumn79In132Columns)
{
    TestTerminal t;
    // 132 columns are chosen before entering VT52 mode. 0x7f is the largest column code, 0x7f -
    // 0x20 = 95, so addressing reaches past 79 although ESC C does not.
    t.feed("\x1b[?3h\x1b[?2l\x1bY \x7f");
    EXPECT_EQ(t.cursor_col(), 95);
    t.feed("\x1bY  ");
    for (int i = 0; i < 100; ++i) t.feed("\x1b" "C");
    EXPECT_EQ(t.cursor_col(), 79);
}

TEST(Vt52, CursorUpIgnoresTheScrollingRegion)
{
    TestTerminal t;
    // The region covers rows 4 to 9 counting from 0, and & (0x26) puts the cursor on row 6 inside
    // it. Eight steps up would stop at 4 if the margin held them.
    t.feed("\x1b[5;10r\x1b[?2l\x1bY&&");
    for (int i = 0; i < 8; ++i) t.feed("\x1b" "A");
    EXPECT_EQ(t.cursor_row(), 0);
}

TEST(Vt52, EightBitBytesAreStripped)
{
    TestTerminal t(vt52);
    // Without the top bit 0xc1 is 0x41 and 0x9b is 0x1b.
    t.feed("\xc1\x9b");   // 'A' and an ESC that starts a sequence
    // Sent in a separate call: the parser must remember the pending ESC between feeds, so that H
    // homes the cursor and is not printed.
    t.feed("H");
    EXPECT_EQ(t.row(0), "A");
    EXPECT_EQ(t.cursor_col(), 0);
}

TEST(Vt52, KeypadModesAndLeaving)
{
    TestTerminal t(vt52);
    t.feed("\x1b=");
    EXPECT_TRUE(t.state().keypad_app);
    t.feed("\x1b>");
    EXPECT_FALSE(t.state().keypad_app);
    // Leaving goes to VT200 even though the terminal was started in VT52 mode and did not enter it
    // by a sequence.
    t.feed("\x1b<");
    EXPECT_EQ(settings.terminal, vt200);
}

TEST(Vt52, PrinterControllerPrintsSequencesAndKeepsTheCursor)
{
    TestTerminal t(vt52);
    // ESC W starts printing and ESC X ends it. ESC A is recorded and moves nothing, so "cd" lands
    // at the top left. It takes two print columns, which puts ESC X at 2 + 2 = 4.
    t.feed("\x1bWab\x1b" "A\x1bXcd");
    EXPECT_EQ(t.row(0), "cd");
    EXPECT_EQ(t.printed(), (std::vector<std::string>{"open", "text 0,0 'ab'", "text 0,2 '\x1b" "A'",
                                                     "text 0,4 '\x1bX'", "end"}));
    // ESC ^ turns auto print on and ESC _ turns it off, so the x is both shown and printed.
    t.feed("\x1b^x\x1b_");
    EXPECT_EQ(t.row(0), "cdx");
    EXPECT_EQ(t.printed().back(), "end");
    // Counted from the end, as the first job's records come before. The print position starts
    // again at column 0.
    EXPECT_EQ(t.printed()[t.printed().size() - 3], "text 0,0 'x'");
    EXPECT_EQ(t.printed()[t.printed().size() - 2], "text 0,1 '\x1b_'");   // printed before it acts
}

}  // namespace
