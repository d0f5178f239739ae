// The screen model: character insert and delete, line scrolling, scrollback capture, line sizes.
#include <gtest/gtest.h>

#include "terminal/screen.h"
#include "tests/terminal/support.h"

namespace {

// Exactly 80 characters, one full line, with X in column 79 to mark the right edge.
const std::string digits = "0123456789012345678901234567890123456789012345678901234567890123456789012345678X";

TEST(ScreenModel, InsertAndDeleteCharactersAtTheCursor)
{
    // At column 2 of "0123456789", inserting 3 puts three blanks before the 2, and deleting 3
    // removes 2, 3 and 4. A count of 500 runs past the edge and must be cut to the cells from the
    // cursor on, leaving columns 0 to 4 alone.
    const struct { const char *name; bool insert; int col, n; std::string row0; } cases[] = {
        {"insert 0 acts on one cell", true, 2, 0, "01 23456789"},
        {"insert 3", true, 2, 3, "01   23456789"},
        {"delete 0 acts on one cell", false, 2, 0, "013456789"},
        {"delete 3", false, 2, 3, "0156789"},
        {"insert past the line end blanks the rest only", true, 5, 500, "01234"},
        {"delete past the line end blanks the rest only", false, 5, 500, "01234"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestTerminal t;
        t.feed("0123456789");
        cursor_goto(0, c.col);
        if (c.insert) insert_chars(c.n);
        else delete_chars(c.n);
        EXPECT_EQ(t.row(0), c.row0);
        // Neither operation may move the cursor.
        EXPECT_EQ(t.cursor_col(), c.col);
    }
}

TEST(ScreenModel, InsertPushesCellsOffTheShownLineButLeavesTheStoredRest)
{
    TestTerminal t;
    t.feed(digits);
    // Stored rows are wider than the shown line. The cell is written directly because printed text
    // stays within the 80 columns.
    row_cells(0)[100] = 'Z';   // beyond the 80 shown columns
    cursor_goto(0, 0);
    insert_chars(2);
    // Columns 78 and 79 held 8 and X; the 7 from column 77 has moved into the last place.
    EXPECT_EQ(row_cells(0)[79], Cell('7'));   // the old last two cells are gone
    EXPECT_EQ(row_cells(0)[100], Cell('Z'));
}

// Places the cursor for every row instead of sending line feeds, so filling the screen does not
// scroll it or add to the scrollback. The row number starts at cell 3, which later checks read.
void fill_rows(TestTerminal &t, int rows)
{
    for (int r = 0; r < rows; ++r) {
        cursor_goto(r, 0);
        t.feed("row" + std::to_string(r));
    }
}

TEST(ScreenModel, ScrollbackIsCapturedOnlyFromWholeStandardScreenUpwardScrolls)
{
    // One row is expected to capture a single line and one the whole screen; each of the others
    // breaks one condition: region, direction or screen height. Scrolling by 30 takes 24 lines, as
    // there are no more to take.
    const struct { const char *name; int top, bottom, n, down, rows; int captured; } cases[] = {
        {"full screen up by 1", 0, 23, 1, 0, 24, 1},
        {"full screen up by 30 captures the 24 lines", 0, 23, 30, 0, 24, 24},
        {"partial region", 2, 20, 1, 0, 24, 0},
        {"scroll down", 0, 23, 1, 1, 24, 0},
        {"maximised", 0, 23, 1, 0, 30, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestTerminal t;
        // The region scrolled is still rows 0 to 23, so the height of the screen is the only
        // difference from the first case.
        if (c.rows > 24) screen_maximise(c.rows, 80);
        fill_rows(t, 24);
        scroll_rect(c.top, 0, c.bottom, 79, c.n, c.down);
        EXPECT_EQ(t.state().history_count, c.captured);
        if (c.captured > 0) {
            // The scrollback has 50 places with the newest line at 49, so after 24 captures the
            // oldest is at 50 - 24 = 26.
            EXPECT_EQ(char(history_line(50 - c.captured).cells[3]), '0');   // row0 is the oldest taken
        }
    }
}

TEST(ScreenModel, ThirtyLineScrollLeavesTheScreenBlank)
{
    TestTerminal t;
    fill_rows(t, 24);
    // A count above the height of 24 must blank the region without reading lines from beyond it.
    scroll_rect(0, 0, 23, 79, 30, 0);
    for (int r = 0; r < 24; ++r) EXPECT_EQ(t.row(r), "") << r;
    EXPECT_EQ(char(history_line(26).cells[3]), '0');
    EXPECT_EQ(char(history_line(49).cells[3]), '2');   // "row23"
    EXPECT_EQ(char(history_line(49).cells[4]), '3');
}

TEST(ScreenModel, SixtyScrollsKeepTheNewestFiftyLines)
{
    TestTerminal t;
    for (int i = 0; i < 60; ++i) {
        cursor_goto(0, 0);
        t.feed("L" + std::to_string(i) + "  ");
        // Each pass pushes one numbered line off the top. Of L0 to L59 the first ten drop out, so
        // index 0 holds L10 and index 49 holds L59.
        scroll_region(0, 0, 23, 79, 1, 0);
    }
    EXPECT_EQ(t.state().history_count, 50);
    EXPECT_EQ(std::string(1, char(history_line(0).cells[1])) + char(history_line(0).cells[2]), "10");
    EXPECT_EQ(std::string(1, char(history_line(49).cells[1])) + char(history_line(49).cells[2]), "59");
}

TEST(ScreenModel, ScrollingMovesLinesAndTheirSizesTogether)
{
    TestTerminal t;
    fill_rows(t, 24);
    t.state().lin_attr[0] = LINE_DOUBLE_WIDTH;   // above the region: stays
    t.state().lin_attr[5] = LINE_DOUBLE_WIDTH;   // inside: moves up with its line
    scroll_region(2, 0, 20, 79, 1, 0);
    EXPECT_EQ(t.state().lin_attr[0], LINE_DOUBLE_WIDTH);
    EXPECT_EQ(t.state().lin_attr[4], LINE_DOUBLE_WIDTH);
    EXPECT_EQ(t.state().lin_attr[5], 0);
    EXPECT_EQ(t.row(4), "row5");
    EXPECT_EQ(t.row(20), "");
    EXPECT_EQ(t.row(21), "row21");
    scroll_region(2, 0, 20, 79, 2, 1);
    EXPECT_EQ(t.state().lin_attr[6], LINE_DOUBLE_WIDTH);
    EXPECT_EQ(t.row(2), "");
    EXPECT_EQ(t.row(4), "row3");
}

TEST(ScreenModel, ErasingWholeLinesResetsTheirSizeButPartialErasesDoNot)
{
    TestTerminal t;
    t.state().lin_attr[3] = LINE_DOUBLE_WIDTH;
    // A count of 0 erases the rectangle instead of moving it. Starting at column 5 it leaves part
    // of the line, so the size stays.
    scroll_region(3, 5, 3, 79, 0, 0);
    EXPECT_EQ(t.state().lin_attr[3], LINE_DOUBLE_WIDTH);
    scroll_region(3, 0, 3, 79, 0, 0);
    EXPECT_EQ(t.state().lin_attr[3], 0);
}

TEST(ScreenModel, ScrollRegionClampsWildArguments)
{
    TestTerminal t;
    fill_rows(t, 24);
    // The corners -5 and 400 are brought in to the screen's edges, so the call covers all 24 rows.
    scroll_region(-5, -5, 400, 400, 9999, 7);   // down 7 is taken as up; n limited to the height
    for (int r = 0; r < 24; ++r) EXPECT_EQ(t.row(r), "") << r;
    scroll_region(30, 0, 10, 79, -1, 0);        // bottom < top: one row; n unsigned > h
    EXPECT_LE(t.state().cursor_row, 23);
}

TEST(ScreenModel, CursorGotoLimitsTheColumnToTheLine)
{
    TestTerminal t;
    cursor_goto(3, 200);
    EXPECT_EQ(t.cursor_col(), 79);
    // ESC # 6 acts on the cursor's line, which is why the cursor was put on row 3 first.
    t.feed("\x1b#6");           // double width: 40 columns on this line
    cursor_goto(3, 200);
    EXPECT_EQ(t.cursor_col(), 39);
    cursor_goto(4, 200);        // a normal line again
    EXPECT_EQ(t.cursor_col(), 79);
}

TEST(ScreenModel, MaximiseAndRestoreChangeTheRowsAndEmptyTheScrollback)
{
    TestTerminal t;
    fill_rows(t, 24);
    // Puts one line in the scrollback, so that the count of 0 after maximising shows it was
    // emptied.
    scroll_region(0, 0, 23, 79, 1, 0);
    ASSERT_EQ(t.state().history_count, 1);
    screen_maximise(40, 100);
    EXPECT_EQ(t.state().screen_rows, 40);
    EXPECT_EQ(t.state().screen_cols, 100);
    EXPECT_EQ(t.state().bottom_margin, 39);
    EXPECT_EQ(t.state().history_count, 0);
    // Row 39 does not exist once the screen is restored, so the cursor has to be brought back
    // within 24 rows.
    cursor_goto(39, 0);
    t.feed("bottom");
    screen_restore();
    EXPECT_EQ(t.state().screen_rows, 24);
    EXPECT_EQ(t.state().bottom_margin, 23);
    EXPECT_LE(t.cursor_row(), 23);
}

}  // namespace
