// The damage of a frame: which rows are drawn again and which pixels move, after the changes
// and scrolls the emulator reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/damage.h"

namespace {

struct Op {
    enum Kind { rows, scroll_up, scroll_down } kind;
    int top, bottom, n = 0;
};

// "3,7-9" for rows 3, 7, 8 and 9 of the first 24.
std::string changed_rows(const FrameDamage &d)
{
    std::string out;
    for (int row = 0; row < 24;) {
        if (!d.row_changed(row)) {
            ++row;
            continue;
        }
        int first = row;
        while (row < 24 && d.row_changed(row))
            ++row;
        out += (out.empty() ? "" : ",") + std::to_string(first);
        if (row - 1 > first)
            out += "-" + std::to_string(row - 1);
    }
    return out;
}

std::string move_of(const FrameDamage &d)
{
    const RegionMove &m = d.move();
    if (m.n == 0)
        return "none";
    return std::to_string(m.top) + "-" + std::to_string(m.bottom) + (m.down ? " down " : " up ") + std::to_string(m.n);
}

struct Case {
    const char *name;
    std::vector<Op> ops;
    const char *rows, *move;
};

TEST(FrameDamage, ScrollsOfAFrameMergeIntoOneMove)
{
    const Case cases[] = {
        {"one line up uncovers the bottom row", {{Op::scroll_up, 0, 23, 1}}, "23", "0-23 up 1"},
        {"lines up add up", {{Op::scroll_up, 0, 23, 1}, {Op::scroll_up, 0, 23, 1}, {Op::scroll_up, 0, 23, 2}},
         "20-23", "0-23 up 4"},
        {"a changed row travels with its line", {{Op::rows, 10, 10}, {Op::scroll_up, 0, 23, 3}}, "7,21-23", "0-23 up 3"},
        {"a changed line that leaves the region is forgotten", {{Op::rows, 2, 2}, {Op::scroll_up, 2, 9, 1}},
         "9", "2-9 up 1"},
        {"rows outside the region stay", {{Op::rows, 20, 20}, {Op::scroll_down, 4, 9, 2}}, "4-5,20", "4-9 down 2"},
        {"down uncovers the top rows", {{Op::rows, 8, 8}, {Op::scroll_down, 4, 9, 1}}, "4,9", "4-9 down 1"},
        {"a row changed after the move stays where it is", {{Op::scroll_up, 0, 23, 1}, {Op::rows, 5, 5}},
         "5,23", "0-23 up 1"},
        {"the whole height or more is no move, all rows drawn", {{Op::scroll_up, 0, 23, 20}, {Op::scroll_up, 0, 23, 4}},
         "0-23", "none"},
        {"another region gives up the first move", {{Op::scroll_up, 0, 23, 1}, {Op::scroll_up, 5, 9, 1}},
         "0-23", "5-9 up 1"},
        {"the other direction gives up the first move", {{Op::scroll_up, 4, 9, 1}, {Op::scroll_down, 4, 9, 1}},
         "4-9", "4-9 down 1"},
        {"rows past the store are ignored", {{Op::rows, -3, 1}, {Op::rows, 23, 400}}, "0-1,23", "none"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FrameDamage d;
        for (const Op &op : c.ops) {
            if (op.kind == Op::rows)
                d.rows(op.top, op.bottom);
            else
                d.scrolled(op.top, op.bottom, op.n, op.kind == Op::scroll_down);
        }
        EXPECT_EQ(changed_rows(d), c.rows);
        EXPECT_EQ(move_of(d), c.move);
    }
}

TEST(FrameDamage, ClearedAfterTheFrame)
{
    FrameDamage d;
    d.scrolled(0, 23, 2, false);
    d.whole_screen();
    EXPECT_FALSE(d.empty());
    d.clear();
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(changed_rows(d), "");
    EXPECT_EQ(move_of(d), "none");
}

}  // namespace
