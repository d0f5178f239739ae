// Control functions: cursor movement, editing, erasing, margins, modes, rendition, line sizes.
#include <gtest/gtest.h>

#include <cstring>

#include "terminal/colours.h"
#include "tests/terminal/support.h"

namespace {

// Rows checked are "ROW=TEXT" pairs; cursor -1 means not checked.
struct Case {
    const char *name;
    std::string in;
    std::vector<std::pair<int, std::string>> rows;
    int row = -1, col = -1;
};

void run_cases(const std::vector<Case> &cases, int16_t level = vt200)
{
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestTerminal t(level);
        t.feed(c.in);
        for (const auto &[r, text] : c.rows) EXPECT_EQ(t.row(r), text) << "row " << r;
        if (c.row >= 0) {
            EXPECT_EQ(t.cursor_row(), c.row);
        }
        if (c.col >= 0) {
            EXPECT_EQ(t.cursor_col(), c.col);
        }
    }
}

TEST(Controls, CursorMovement)
{
    run_cases({
        {"CUU stops at the top margin, even from above it", "\x1b[5;20r\x1b[3;1H\x1b[5A", {}, 4, 0},
        {"CUD stops at the bottom margin", "\x1b[5;10r\x1b[6;1H\x1b[50B", {}, 9, 0},
        {"CUF stops at the last column", "\x1b[200C", {}, 0, 79},
        {"CUB stops at column 0", "\x1b[1;10H\x1b[99D", {}, 0, 0},
        {"CUP with 0 and missing parameters homes", "\x1b[5;5H\x1b[0;H", {}, 0, 0},
        {"CUP beyond the screen is limited", "\x1b[99;99H", {}, 23, 79},
        {"HVP is CUP", "\x1b[3;4f", {}, 2, 3},
        {"origin mode counts rows from the top margin", "\x1b[5;10r\x1b[?6h\x1b[2;3H", {}, 5, 2},
        {"origin mode limits rows to the bottom margin", "\x1b[5;10r\x1b[?6h\x1b[20;1H", {}, 9, 0},
        {"DECOM goes home to the top margin", "\x1b[5;10r\x1b[?6h", {}, 4, 0},
        {"CSI s and u save and restore the position", "\x1b[4;7H\x1b[s\x1b[H\x1b[u", {}, 3, 6},
        {"CSI u without CSI s does nothing", "\x1b[4;7H\x1b[u", {}, 3, 6},
        {"BS stops at column 0", "\b\bab\b\bc", {{0, "cb"}}, 0, 1},
        {"HT goes to the next stop, then the last column", "\tx\t\t\t\t\t\t\t\t\ty", {{0, std::string(8, ' ') + "x" + std::string(70, ' ') + "y"}}},
        {"HTS and TBC set and clear stops", "\x1b[3g\x1b[1;5H\x1bH\r\tx\x1b[1;5H\x1b[g\r\ty", {{0, "    x" + std::string(74, ' ') + "y"}}},
    });
}

TEST(Controls, AutowrapAndPendingWrap)
{
    run_cases({
        {"the 81st character wraps", std::string(81, 'a'), {{0, std::string(80, 'a')}, {1, "a"}}, 1, 1},
        {"CUF with a wrap pending keeps it", std::string(80, 'a') + "\x1b[C" "b", {{1, "b"}}, 1, 1},
        {"CR clears a pending wrap", std::string(80, 'a') + "\rb", {{0, "b" + std::string(79, 'a')}, {1, ""}}},
        {"at the bottom margin the region scrolls", "\x1b[24;1H" + std::string(80, 'a') + "b", {{22, std::string(80, 'a')}, {23, "b"}}, 23, 1},
        {"with autowrap off the last column is overwritten", "\x1b[?7l" + std::string(85, 'a') + "b", {{0, std::string(79, 'a') + "b"}, {1, ""}}},
        {"below the scrolling region no wrap happens", "\x1b[1;10r\x1b[20;1H" + std::string(80, 'a') + "b", {{19, std::string(79, 'a') + "b"}, {20, ""}}},
    });
}

TEST(Controls, LineFeedIndexAndReverseIndex)
{
    run_cases({
        {"LF keeps the column", "ab\ncd", {{1, "  cd"}}, 1, 4},
        {"LF with newline mode returns to column 0", "\x1b[20hab\ncd", {{1, "cd"}}},
        {"LF at the bottom margin scrolls the region only", "top\x1b[2;4r\x1b[2;1Hr2\r\nr3\r\nr4\r\nx", {{0, "top"}, {1, "r3"}, {2, "r4"}, {3, "x"}}},
        {"LF below the region moves down like IND", "\x1b[1;5rtop\x1b[10;1Hz\n", {{0, "top"}, {9, "z"}}, 10, 1},
        {"IND at the bottom margin scrolls", "\x1b[1;3r\x1b[3;1Hx\x1b" "D", {{1, "x"}}, 2, 1},
        {"NEL goes to column 0 of the next line", "ab\x1b" "E", {}, 1, 0},
        {"NEL below the region on the last row goes up to the margin", "\x1b[1;5r\x1b[24;5H\x1b" "E", {}, 4, 0},
        {"RI at the top margin inserts a blank line there", "a\r\nb\x1b[1;1H\x1bMx", {{0, "x"}, {1, "a"}, {2, "b"}}},
        {"RI on row 0 above the region scrolls the region", "r0\x1b[3;5r\x1b[3;1Hr2\x1b[1;1H\x1bM", {{0, "r0"}, {2, ""}, {3, "r2"}}},
    });
}

TEST(Controls, EditingAndErasing)
{
    const std::string text = "\x1b[1;1Hline0\x1b[2;1Hline1\x1b[3;1Hline2\x1b[4;1Hline3";
    run_cases({
        {"ICH inserts blanks", "abcdef\x1b[1;3H\x1b[2@", {{0, "ab  cdef"}}, 0, 2},
        {"DCH deletes", "abcdef\x1b[1;3H\x1b[2P", {{0, "abef"}}},
        {"ECH blanks without moving", "abcdef\x1b[1;2H\x1b[3X", {{0, "a   ef"}}, 0, 1},
        {"ECH is limited to the line", "abcdef\x1b[1;2H\x1b[300X", {{0, "a"}}},
        {"EL 0", text + "\x1b[2;3H\x1b[K", {{1, "li"}, {2, "line2"}}},
        {"EL 1", text + "\x1b[2;3H\x1b[1K", {{1, "   e1"}}},
        {"EL 2", text + "\x1b[2;3H\x1b[2K", {{1, ""}, {0, "line0"}}},
        {"ED 0", text + "\x1b[2;3H\x1b[J", {{0, "line0"}, {1, "li"}, {2, ""}}},
        {"ED 1", text + "\x1b[2;3H\x1b[1J", {{0, ""}, {1, "   e1"}, {2, "line2"}}},
        {"ED 2 leaves the cursor with charset DEC", text + "\x1b[2;3H\x1b[2J", {{0, ""}, {3, ""}}, 1, 2},
        {"IL inside the region", text + "\x1b[1;3r\x1b[2;3H\x1b[L", {{1, ""}, {2, "line1"}, {3, "line3"}}, 1, 0},
        {"DL inside the region", text + "\x1b[1;3r\x1b[1;3H\x1b[M", {{0, "line1"}, {1, "line2"}, {2, ""}, {3, "line3"}}, 0, 0},
        {"IL reaching the margin erases to it", text + "\x1b[1;3r\x1b[2;3H\x1b[9L", {{0, "line0"}, {1, ""}, {2, ""}, {3, "line3"}}},
        {"IL outside the region does nothing", text + "\x1b[1;2r\x1b[4;3H\x1b[L", {{3, "line3"}}, 3, 2},
        {"insert mode pushes the line right", "abcdef\r\x1b[4hXYZ", {{0, "XYZabcdef"}}},
        {"insert mode loses cells pushed past the margin", std::string(80, 'a') + "\r\x1b[4hXYZ", {{0, "XYZ" + std::string(77, 'a')}}},
        {"DECALN fills the screen with E and homes", "abc\x1b#8", {{0, std::string(80, 'E')}, {23, std::string(80, 'E')}}, 0, 0},
    });
}

TEST(Controls, EdWithCharsetIbmHomesToTheTopMargin)
{
    TestTerminal t(vt200, charset_ibm);
    t.feed("\x1b[3;10r\x1b[5;5Hx\x1b[2J");
    EXPECT_EQ(t.cursor_row(), 2);
    EXPECT_EQ(t.cursor_col(), 0);
}

TEST(Controls, Margins)
{
    run_cases({
        {"DECSTBM homes the cursor", "\x1b[5;5H\x1b[3;10r", {}, 0, 0},
        {"top >= bottom returns to the full screen", "\x1b[3;10r\x1b[10;5r\x1b[24;1H\n", {}, 23, 0},
        {"bottom is limited to the screen", "\x1b[2;99r\x1b[24;1H\x1b[5A", {}, 18, 0},
    });
    TestTerminal t;
    t.feed("\x1b[10;5r");
    EXPECT_EQ(t.state().top_margin, 0);
    EXPECT_EQ(t.state().bottom_margin, 23);
}

TEST(Controls, ModesAreProcessedLeftToRight)
{
    TestTerminal t;
    t.feed("\x1b[?1;4h");
    EXPECT_TRUE(t.state().cursor_keys_app);
    EXPECT_EQ(settings.scroll, 1);
    EXPECT_FALSE(t.state().insert_mode);
    t.feed("\x1b[?1;4l\x1b[4;?1h");
    EXPECT_TRUE(t.state().insert_mode);
    EXPECT_TRUE(t.state().cursor_keys_app);
    EXPECT_EQ(settings.scroll, 0);
    t.feed("\x1b[?25l");
    EXPECT_FALSE(t.state().cursor_visible);
    t.feed("\x1b[?25h\x1b[12h");
    EXPECT_TRUE(t.state().cursor_visible);
    EXPECT_EQ(settings.echo, 0);
    t.feed("\x1b[12l\x1b[?5h");
    EXPECT_EQ(settings.echo, 1);
    EXPECT_EQ(settings.screen, 1);
    EXPECT_TRUE(t.state().drawing_inverse);
    t.feed("\x1b[?5h\x1b[7m");   // already inverse: no second toggle; reverse text cancels it
    EXPECT_EQ(settings.screen, 1);
    EXPECT_FALSE(t.state().drawing_inverse);
}

TEST(Controls, SaveAndRestoreCursor)
{
    TestTerminal t;
    t.feed("\x1b[?6h\x1b[5;10H\x1b[1;4m\x1b(0\x1b" "7\x1b[H\x1b[0m\x1b(B\x1b[?6l\x1b[?7l\x1b" "8x");
    EXPECT_EQ(t.cell(4, 9), Cell('x' | ATTR_BOLD | ATTR_UNDERLINE | ATTR_SPECIAL));
    EXPECT_TRUE(t.state().origin_mode);
    EXPECT_EQ(settings.wrap, 1);

    TestTerminal fresh;   // nothing saved: home, autowrap off, plain rendition
    fresh.feed("\x1b[5;10H\x1b[7m\x1b(0\x1b" "8x");
    EXPECT_EQ(fresh.cell(0, 0), Cell('x'));
    EXPECT_EQ(settings.wrap, 0);
}

TEST(Controls, GraphicRenditionAndColours)
{
    const struct { const char *name; std::string in; Cell attrs; uint32_t fg, bg; } cases[] = {
        {"bold underline blink reverse", "\x1b[1;4;5;7mx", ATTR_BOLD | ATTR_UNDERLINE | ATTR_BLINK | ATTR_REVERSE, 0x000000, 0xFFFFFF},
        {"22 24 25 27 switch them off", "\x1b[1;4;5;7m\x1b[22;24;25;27mx", 0, 0x000000, 0xFFFFFF},
        {"empty parameter is 0", "\x1b[1m\x1b[;4mx", ATTR_UNDERLINE, 0x000000, 0xFFFFFF},
        {"SGR 0 keeps the colours", "\x1b[31m\x1b[0mx", 0, 0xFF0000, 0xFFFFFF},
        {"last colours given win", "\x1b[31;32;44mx", 0, 0x00FF00, 0x00007F},
        {"blue text and cyan background on 16 colours", "\x1b[34;46mx", 0, 0x0000FF, 0x007F7F},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestTerminal t;
        set_colours(black, white);
        t.feed(c.in);
        EXPECT_EQ(t.cell(0, 0), Cell('x' | c.attrs));
        EXPECT_EQ(fg_colour, c.fg);
        EXPECT_EQ(bg_colour, c.bg);
    }
}

TEST(Controls, SelectiveEraseKeepsProtectedCellsAndAttributes)
{
    TestTerminal t;
    t.feed("\x1b[4mab\x1b[1\"qPQ\x1b[0\"qcd\x1b[2;1Hline\x1b[1;3H");
    t.feed("\x1b[?0J");
    EXPECT_EQ(t.row(0), "abPQ");
    EXPECT_EQ(t.cell(0, 4), Cell(' ' | ATTR_UNDERLINE));   // the character goes, the attribute stays
    EXPECT_EQ(t.row(1), "");
    t.feed("\x1b[?2K");
    EXPECT_EQ(t.row(0), "  PQ");
    t.feed("\x1b[2\"q\x1b[?2J");
    EXPECT_EQ(t.row(0), "  PQ");
}

TEST(Controls, DecscaOnlyAtTheVt200Level)
{
    TestTerminal t(vt100);
    t.feed("\x1b[1\"qx");
    EXPECT_EQ(t.cell(0, 0), Cell('x'));
}

TEST(Controls, LineSizes)
{
    TestTerminal t;
    t.feed(std::string(80, 'a') + "\x1b[1;1H\x1b#6");
    EXPECT_EQ(t.state().lin_attr[0], LINE_DOUBLE_WIDTH);
    EXPECT_EQ(t.row(0), std::string(40, 'a'));     // the right half was blanked
    t.feed("\x1b[1;70H");
    EXPECT_EQ(t.cursor_col(), 39);
    t.feed("\x1b#5\x1b[1;70H");
    EXPECT_EQ(t.cursor_col(), 69);
    EXPECT_EQ(t.row(0), std::string(40, 'a'));     // not restored
    t.feed("\x1b[2;1H\x1b#3\x1b[3;1H\x1b#4");
    EXPECT_EQ(t.state().lin_attr[1], 3);
    EXPECT_EQ(t.state().lin_attr[2], 7);
    t.feed("\x1b[2;1H\x1b[2K");                    // erasing part of a screen keeps the size
    EXPECT_EQ(t.state().lin_attr[1], 3);
    t.feed("\x1b[J");                              // ED 0 from column 0 makes the lines single
    EXPECT_EQ(t.state().lin_attr[1], 0);
    EXPECT_EQ(t.state().lin_attr[2], 0);
    EXPECT_EQ(t.state().screen_cols, 80);

    TestTerminal ibm(vt200, charset_ibm);
    ibm.feed("\x1b#6\x1b#8");
    EXPECT_EQ(ibm.state().lin_attr[0], 0);
    EXPECT_EQ(ibm.row(0), "");
}

TEST(Controls, ColumnModeBlanksEverythingAndResetsMargins)
{
    TestTerminal t;
    t.feed("text\x1b#6\x1b[3;10r\x1b[1m\x1b[?3h");
    EXPECT_TRUE(t.state().cols132);
    EXPECT_EQ(t.state().screen_cols, 132);
    EXPECT_EQ(t.row(0), "");
    EXPECT_EQ(t.state().lin_attr[0], 0);
    EXPECT_EQ(t.state().bottom_margin, 23);
    EXPECT_EQ(t.state().sgr_attr, 0);
    t.feed("\x1b[1;200H");
    EXPECT_EQ(t.cursor_col(), 131);
    t.feed("x\x1b[?3h");                 // already 132: nothing changes
    EXPECT_EQ(t.row(0), std::string(131, ' ') + "x");
    t.feed("\x1b[?3l");
    EXPECT_EQ(t.state().screen_cols, 80);
    EXPECT_EQ(t.row(0), "");

    TestTerminal small;
    small.state().display_height = 300;  // too low a display for 132 columns
    small.feed("\x1b[?3h");
    EXPECT_FALSE(small.state().cols132);
}

TEST(Controls, EnquirySendsTheAnswerbackInCaretNotation)
{
    TestTerminal t;
    std::strcpy(settings.answerback, "id^M^j");
    t.feed("\x05");
    EXPECT_EQ(t.replies(), "id\r\n");
}

}  // namespace
