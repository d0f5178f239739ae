// Mouse selection, Copy, Paste and Clear: what a drag selects, what reaches the clipboard and
// what a paste puts on the line.
#include "tests/shell/shell_fixture.h"

#include "shell/log_clip.h"
#include "terminal/keyboard.h"

using namespace shell_test;

namespace {

constexpr int copy_item = 2000, paste_item = 2010, clear_item = 2020;

struct Cell2 { int row, col; };

class Clipboard : public Shell {
protected:
    void SetUp() override
    {
        Shell::SetUp();
        start_with_loopback();
    }
    // Every row shows the column numbers' last digits, "0123456789" eight times.
    void fill_digits()
    {
        std::string row;
        for (int c = 0; c < 80; ++c)
            row += char('0' + c % 10);
        std::string screen = "\x1b[H\x1b[2J";
        for (int r = 0; r < 24; ++r)
            screen += "\x1b[" + std::to_string(r + 1) + ";1H" + row;
        feed(screen);
    }
    // Presses the left button on `from`, moves through `via` and releases on the last cell.
    void drag(Cell2 from, std::vector<Cell2> via)
    {
        std::vector<std::pair<int, int>> points;
        for (auto c : via)
            points.emplace_back(cell_x(c.col), cell_y(c.row));
        headless::drag_path(points);
        send_message(main_window, Msg::left_down, 0, point(cell_x(from.col), cell_y(from.row)));
    }
    int inverted_cells() const
    {
        int n = 0;
        for (const auto &line : headless::drawing_log())
            n += line.starts_with("invert ");
        return n;
    }
    void set_clipboard(const std::string &text)
    {
        headless::clipboard() = text;
        headless::clipboard_holds_text() = true;
    }
};

}  // namespace

TEST_F(Clipboard, ADragSelectsInReadingOrderAndCopyTakesIt)
{
    const struct { const char *name; Cell2 from, to; const char *text; } cases[] = {
        {"two rows", {2, 70}, {3, 5}, "0123456789\r\n01234"},
        {"one row", {0, 3}, {0, 6}, "345"},
        {"three rows", {1, 78}, {3, 1}, "89\r\n01234567890123456789012345678901234567890123456789012345678901234567890123456789\r\n0"},
        {"to the row's end", {4, 75}, {5, 0}, "56789\r\n"},
        {"released on the start cell", {2, 70}, {2, 70}, nullptr},
        {"released before the start cell", {2, 70}, {1, 10}, nullptr},
    };
    fill_digits();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        set_clipboard("before");
        drag(c.from, {c.to});
        EXPECT_EQ(selection_present(), c.text != nullptr);
        send_message(main_window, Msg::init_menu);
        EXPECT_EQ(menu_item_state(copy_item), c.text ? MenuState::enabled : MenuState::greyed);
        command(copy_item);
        EXPECT_EQ(headless::clipboard(), c.text ? c.text : "before");
        EXPECT_FALSE(selection_present());
    }
}

TEST_F(Clipboard, TrailingBlanksStayAndLineDrawingBecomesUnicode)
{
    feed("\x1b[H\x1b[2Jabc\r\n\x1b(0lqk\x1b(B");
    drag({0, 0}, {{1, 0}});
    command(copy_item);
    EXPECT_EQ(headless::clipboard(), "abc" + std::string(77, ' ') + "\r\n");
    drag({1, 0}, {{1, 3}});
    send_message(main_window, Msg::right_down);          // the right button copies a selection
    EXPECT_EQ(headless::clipboard(), "\u250C\u2500\u2510");
}

TEST_F(Clipboard, UnicodeCellsAreCopiedAsTheirCharacters)
{
    settings.utf8 = 1;
    feed("\x1b[H\x1b[2Jna\u00efve \u65e5\u672c e\u0301!");
    drag({0, 0}, {{0, 12}});                             // the wide characters once, the accent after its e
    command(copy_item);
    EXPECT_EQ(headless::clipboard(), "na\u00efve \u65e5\u672c e\u0301");
    drag({0, 7}, {{0, 11}});                             // from the right half of the first wide one
    command(copy_item);
    EXPECT_EQ(headless::clipboard(), "\u65e5\u672c ");
}

TEST_F(Clipboard, TheHighlightFollowsTheMouseCellByCell)
{
    fill_digits();
    headless::record_drawing(true);
    // Before the start cell nothing shows; then 15 cells, back to 12, forward again to 15.
    drag({2, 70}, {{1, 0}, {3, 5}, {3, 2}, {3, 5}});
    headless::record_drawing(false);
    EXPECT_EQ(inverted_cells(), 15 + 3 + 3);
    EXPECT_EQ(headless::clipboard(), "");
    command(copy_item);
    EXPECT_EQ(headless::clipboard(), "0123456789\r\n01234");
}

TEST_F(Clipboard, ASelectionInTheScrollBackViewTakesTheLinesShown)
{
    std::string lines;
    for (int i = 1; i <= 30; ++i)
        lines += "line " + std::to_string(i) + (i < 30 ? "\r\n" : "");
    feed(lines);
    send_message(main_window, Msg::vscroll, sb_thumb_position, 46);
    drag({3, 0}, {{4, 4}});
    command(copy_item);
    EXPECT_EQ(headless::clipboard(), "line 6" + std::string(74, ' ') + "\r\nline");
}

TEST_F(Clipboard, AKeyOrAClickDropsTheSelection)
{
    fill_digits();
    drag({0, 0}, {{0, 5}});
    ASSERT_TRUE(selection_present());
    send_message(main_window, Msg::key_down, vk_up, 1);
    EXPECT_FALSE(selection_present());
    drag({0, 0}, {{0, 5}});
    ASSERT_TRUE(selection_present());
    drag({0, 0}, {{0, 5}});                              // a click while one is present drops it
    EXPECT_FALSE(selection_present());
}

TEST_F(Clipboard, PasteSendsTheTextUnchangedAndDiscardsTheEcho)
{
    const struct { const char *name; std::string text, sent; bool from_menu, utf8; } cases[] = {
        {"menu", "ls\r\n", "\x6c\x73\x0d\x0a", true, false},
        {"right button", "ls\r\n", "\x6c\x73\x0d\x0a", false, false},
        {"8-bit text", "caf\u00e9\r", "caf\xe9\r", true, false},
        {"UTF-8 mode sends UTF-8 unchanged", "caf\u00e9 \u65e5\u672c \U0001F600\r", "caf\u00e9 \u65e5\u672c \U0001F600\r", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        settings.utf8 = c.utf8;
        feed("\x1b[H\x1b[2J");
        line->sent.clear();
        set_clipboard(c.text);
        line->incoming = "ECHO";
        if (c.from_menu)
            command(paste_item);
        else
            send_message(main_window, Msg::right_down);
        pump_for(150);
        EXPECT_EQ(line->sent, c.sent);
        EXPECT_EQ(view_text(0), "");
        EXPECT_EQ(comm_pending(), 0u);
    }
}

TEST_F(Clipboard, PasteWithoutTextAndClear)
{
    set_clipboard("text");
    send_message(main_window, Msg::init_menu);
    EXPECT_EQ(menu_item_state(paste_item), MenuState::enabled);
    EXPECT_EQ(menu_item_state(clear_item), MenuState::enabled);
    command(clear_item);
    EXPECT_FALSE(headless::clipboard_holds_text());
    send_message(main_window, Msg::init_menu);
    EXPECT_EQ(menu_item_state(paste_item), MenuState::greyed);
    EXPECT_EQ(menu_item_state(clear_item), MenuState::greyed);

    line->sent.clear();
    command(paste_item);
    ASSERT_EQ(headless::message_boxes().size(), 1u);
    EXPECT_EQ(headless::message_boxes()[0].text, "No Text Data Available!");
    EXPECT_EQ(headless::message_boxes()[0].title, "ORX");
    EXPECT_EQ(line->sent, "");
    send_message(main_window, Msg::right_down);         // the right button with nothing to paste
    EXPECT_EQ(headless::message_boxes().size(), 1u);
}

TEST_F(Clipboard, PasteWithoutAPortIsRefusedOnce)
{
    close_port();
    set_clipboard(std::string(300, 'p'));
    int before = beeps();
    command(paste_item);
    EXPECT_EQ(beeps(), before + 1);
    EXPECT_TRUE(headless::message_boxes().empty());
}
