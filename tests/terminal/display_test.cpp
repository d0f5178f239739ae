// The drawing seam: what the window is told about each change of the screen model.
#include <gtest/gtest.h>

#include "terminal/display.h"
#include "tests/terminal/support.h"

namespace {

struct Recorder : TerminalDisplay {
    std::vector<std::string> calls;
    void add(std::string s) { calls.push_back(std::move(s)); }
    static std::string n(int v) { return std::to_string(v); }
    void text_written(int row, int col, int count) override { add("text " + n(row) + "," + n(col) + "+" + n(count)); }
    void cells_erased(int t, int l, int b, int r) override { add("erase " + n(t) + "," + n(l) + "-" + n(b) + "," + n(r)); }
    void cells_shifted(int row, int col, int k, bool right) override { add("shift " + n(row) + "," + n(col) + (right ? ">" : "<") + n(k)); }
    void rows_scrolled(int t, int, int b, int, int k, bool down) override { add("scroll " + n(t) + "-" + n(b) + (down ? " down " : " up ") + n(k)); }
    void rows_damaged(int t, int b) override { add("damage " + n(t) + "-" + n(b)); }
    void screen_damaged() override { add("screen"); }
    void bell(bool audible) override { add(audible ? "beep" : "flash"); }
    void caret_recreated() override { add("caret"); }
    void scrollback_changed(int count) override { add("history " + n(count)); }
};

struct Case { const char *name; std::string setup, in; std::vector<std::string> calls; };

TEST(Display, EachOperationReachesTheWindowOnce)
{
    const Case cases[] = {
        {"a run is drawn as one call", "", "abc", {"text 0,0+3"}},
        {"LF at the bottom is a move of the region, not a redraw", "\x1b[2;5r\x1b[5;1H", "\n", {"scroll 1-4 up 1"}},
        {"a full-screen scroll also feeds the scrollback", "\x1b[24;1H", "\n", {"history 1", "scroll 0-23 up 1"}},
        {"insert characters shift the rest of the line", "", "\x1b[3@", {"shift 0,0>3"}},
        {"erase in line", "\x1b[1;5H", "\x1b[K", {"erase 0,4-0,79"}},
        {"a line-size change repaints its row", "\x1b[3;1H", "\x1b#6", {"damage 2-2"}},
        {"selective erase repaints the rows it touched", "\x1b[3;1H", "\x1b[?1J", {"damage 0-2"}},
        {"BEL beeps with the bell on", "", "\x07", {"beep"}},
        {"column switching repaints everything", "", "\x1b[?3h", {"caret", "screen"}},
        {"a new window colour repaints everything", "", "\x1b[34m", {"screen"}},
        {"the colour already in use repaints nothing", "\x1b[34m", "\x1b[34m", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestTerminal t;
        t.feed(c.setup);
        Recorder rec;
        set_terminal_display(&rec);
        t.feed(c.in);
        set_terminal_display(nullptr);
        EXPECT_EQ(rec.calls, c.calls);
    }
}

TEST(Display, VisualBellWhenTheBellIsOff)
{
    TestTerminal t;
    settings.bell = 0;
    Recorder rec;
    set_terminal_display(&rec);
    t.feed("\x07\x1b[5i\x07");   // silent in printer controller mode
    set_terminal_display(nullptr);
    EXPECT_EQ(rec.calls, std::vector<std::string>{"flash"});
}

}  // namespace
