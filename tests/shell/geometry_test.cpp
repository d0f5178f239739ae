// Window geometry: maximise and restore, the scroll-back view, the menu rules for the window
// size, and the small window with 132 columns put aside.
#include "tests/shell/shell_fixture.h"

#include <cstdio>
#include <functional>
#include <utility>

using namespace shell_test;

namespace {

constexpr int large_item = 3060, small_item = 3070;

std::string label(int i)
{
    char text[8];
    std::snprintf(text, sizeof text, "L%02d", i);
    return text;
}

class Geometry : public Shell {
protected:
    void SetUp() override
    {
        Shell::SetUp();
        start_with_loopback();
    }
    // The window that gives a client area of `rows` x `cols` normal cells.
    void maximise_to(int rows, int cols)
    {
        move_window(main_window, 0, 0, cols * cell_w + 2 * border_width() + vscroll_width(),
                    rows * cell_h + caption_height() + menu_height() + 2 * border_height());
        send_message(main_window, Msg::size, size_maximized);
    }
    void restore()
    {
        move_window(main_window, 0, 0, 80 * cell_w + 2 * border_width() + vscroll_width(),
                    24 * cell_h + caption_height() + menu_height() + 2 * border_height());
        send_message(main_window, Msg::size, size_restored);
    }
    // Lines L01.. L<n>, the last without a line end, so that n - 24 of them are older lines.
    void fill_lines(int n)
    {
        std::string text;
        for (int i = 1; i <= n; ++i)
            text += label(i) + (i < n ? "\r\n" : "");
        feed(text);
    }
    bool sizes_enabled() const
    {
        return menu_item_state(large_item) == MenuState::enabled && menu_item_state(small_item) == MenuState::enabled;
    }
    bool sizes_greyed() const
    {
        return menu_item_state(large_item) == MenuState::greyed && menu_item_state(small_item) == MenuState::greyed;
    }
    // The text drawn at the start of row `row` in the drawing log, from its first character.
    static bool drawn_at_row_start(int row, const std::string &text, int cell_h)
    {
        std::string head = "text 0," + std::to_string(row * cell_h) + " ";
        for (const auto &line : headless::drawing_log())
            if (line.starts_with(head) && line.find("'" + text) != std::string::npos)
                return true;
        return false;
    }
};

}  // namespace

TEST_F(Geometry, MaximiseFillsTheClientAndRestoreGoesBackTo24Rows)
{
    fill_lines(30);
    ASSERT_GT(terminal_state.history_count, 0);
    maximise_to(35, 100);
    EXPECT_EQ(terminal_state.screen_rows, 35);
    EXPECT_EQ(terminal_state.screen_cols, 100);
    EXPECT_EQ(terminal_state.history_count, 0);
    EXPECT_EQ(scroll_pos(main_window), 50);
    EXPECT_TRUE(sizes_greyed());

    feed("\x1b[31;1Hrow 30\x1b[11;91HZ\x1b[35;1H\r\nlast");        // the bottom row scrolls
    EXPECT_EQ(view_text(29), "row 30");
    EXPECT_EQ(view_text(34), "last");
    EXPECT_EQ(terminal_state.history_count, 0);                  // no older lines while maximised

    headless::record_drawing(true);
    send_message(main_window, Msg::size, size_maximized);         // a second one only repaints
    headless::record_drawing(false);
    EXPECT_EQ(terminal_state.screen_rows, 35);
    EXPECT_EQ(view_text(29), "row 30");
    for (const auto &line : headless::drawing_log())
        EXPECT_FALSE(line.starts_with("fill ")) << line;
    EXPECT_TRUE(drawn_at_row_start(29, "row 30", cell_h));

    restore();
    EXPECT_EQ(terminal_state.screen_rows, 24);
    EXPECT_EQ(terminal_state.screen_cols, 80);
    EXPECT_EQ(terminal_state.bottom_margin, 23);
    EXPECT_EQ(terminal_state.history_count, 0);
    EXPECT_LE(terminal_state.cursor_row, 23);
    EXPECT_TRUE(sizes_enabled());
    for (int r = 0; r < 24; ++r)
        for (int c = 80; c < line_cells; ++c)
            ASSERT_EQ(row_cells(r)[c] & 0xFF, ' ') << "row " << r << " column " << c;

    maximise_to(35, 100);                                          // the rows beyond 24 start blank
    EXPECT_EQ(view_text(29), "");
    EXPECT_EQ(view_text(34), "");
}

TEST_F(Geometry, WindowSizeItemsAreGreyedForOtherCharacterSets)
{
    const struct { int16_t charset; bool enabled; } cases[] = {
        {charset_ibm, false}, {charset_ansi, false}, {charset_dec, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.charset);
        settings.charset = c.charset;
        select_charset_font(main_window);
        EXPECT_EQ(sizes_enabled(), c.enabled);
        EXPECT_EQ(sizes_greyed(), !c.enabled);
    }
    // Restoring from a maximised window with the IBM set leaves them greyed.
    settings.charset = charset_ibm;
    select_charset_font(main_window);
    maximise_to(30, 90);
    restore();
    EXPECT_TRUE(sizes_greyed());
    settings.charset = charset_dec;
    select_charset_font(main_window);
}

TEST_F(Geometry, ScrollBarTopShowsTheOlderLinesAboveTheScreen)
{
    fill_lines(36);
    ASSERT_EQ(terminal_state.history_count, 12);
    headless::record_drawing(true);
    send_message(main_window, Msg::vscroll, sb_top, 0);
    headless::record_drawing(false);
    EXPECT_EQ(scroll_pos(main_window), 38);
    for (int row = 0; row < 24; ++row)
        EXPECT_EQ(view_text(row, 38), label(row + 1)) << "row " << row;    // L01..L12, then L13..
    EXPECT_TRUE(drawn_at_row_start(0, "L01", cell_h));
    EXPECT_TRUE(drawn_at_row_start(11, "L12", cell_h));
    EXPECT_TRUE(drawn_at_row_start(12, "L13", cell_h));
    EXPECT_TRUE(drawn_at_row_start(23, "L24", cell_h));

    send_message(main_window, Msg::vscroll, sb_bottom, 0);
    EXPECT_EQ(scroll_pos(main_window), 50);

    // One line up moves the pixels one row down and draws the newest older line on top.
    headless::record_drawing(true);
    send_message(main_window, Msg::vscroll, sb_line_up, 0);
    headless::record_drawing(false);
    EXPECT_EQ(scroll_pos(main_window), 49);
    EXPECT_TRUE(drawn_at_row_start(0, "L12", cell_h));
    EXPECT_EQ(std::count_if(headless::drawing_log().begin(), headless::drawing_log().end(),
                            [](const std::string &l) { return l.starts_with("scroll 0,14 "); }),
              1);
    send_message(main_window, Msg::vscroll, sb_page_down, 0);
    EXPECT_EQ(scroll_pos(main_window), 50);
    send_message(main_window, Msg::vscroll, sb_page_up, 0);      // a page up stops at the oldest line
    EXPECT_EQ(scroll_pos(main_window), 38);
    send_message(main_window, Msg::vscroll, sb_line_up, 0);
    EXPECT_EQ(scroll_pos(main_window), 38);

    terminal_state.screen_held = true;                           // a held screen does not scroll
    int before = beeps();
    send_message(main_window, Msg::vscroll, sb_bottom, 0);
    EXPECT_EQ(beeps(), before + 1);
    EXPECT_EQ(scroll_pos(main_window), 38);
    terminal_state.screen_held = false;
}

TEST_F(Geometry, SmallWindowPutsThe132ColumnModeAside)
{
    feed("\x1b[?3h");
    ASSERT_TRUE(terminal_state.cols132);
    ASSERT_EQ(terminal_state.screen_cols, 132);
    command(small_item);
    EXPECT_TRUE(terminal_state.small_window);
    EXPECT_FALSE(terminal_state.cols132);
    EXPECT_EQ(terminal_state.screen_cols, 80);
    EXPECT_TRUE(menu_item_checked(small_item));
    EXPECT_FALSE(menu_item_checked(large_item));
    EXPECT_EQ(window_rect(main_window).width(), 80 * 5 + 2 * border_width() + vscroll_width());

    feed("\x1b[?3h");                                   // no column switch in the small window
    EXPECT_FALSE(terminal_state.cols132);
    EXPECT_EQ(terminal_state.screen_cols, 80);

    command(large_item);
    EXPECT_FALSE(terminal_state.small_window);
    EXPECT_TRUE(terminal_state.cols132);
    EXPECT_EQ(terminal_state.screen_cols, 132);
    EXPECT_TRUE(menu_item_checked(large_item));
    EXPECT_FALSE(menu_item_checked(small_item));
    EXPECT_GT(window_rect(main_window).width(), 80 * cell_w + 2 * border_width() + vscroll_width());
}

namespace {

// A line that keeps every screen size it is told.
class SizeRecordingLine : public LoopbackDevice {
public:
    std::vector<std::pair<int, int>> *told = nullptr;
    void set_window_size(int rows, int columns) override { told->push_back({rows, columns}); }
};

}  // namespace

TEST_F(Geometry, TheLineIsToldEverySizeTheScreenTakes)
{
    // A fresh start on a line that records, with the port opened after the fixture's.
    shut_down();
    destroy_window(main_window);
    std::vector<std::pair<int, int>> told;
    auto device = std::make_unique<SizeRecordingLine>();
    device->told = &told;
    start_with_loopback("", std::move(device));
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), std::make_pair(24, 80));

    using Size = std::pair<int, int>;
    const struct { const char *name; std::function<void()> act; Size screen; } steps[] = {
        {"132 columns", [&] { feed("\x1b[?3h"); }, {24, 132}},
        {"small window puts 132 columns aside", [&] { command(small_item); }, {24, 80}},
        {"large window brings them back", [&] { command(large_item); }, {24, 132}},
        {"80 columns", [&] { feed("\x1b[?3l"); }, {24, 80}},
        // A window manager may say "maximised" before the window has grown, then resize it.
        {"maximised, still small", [&] { send_message(main_window, Msg::size, size_maximized); }, {24, 80}},
        {"maximised size arrives", [&] { maximise_to(35, 100); }, {35, 100}},
        {"maximised again", [&] { send_message(main_window, Msg::size, size_maximized); }, {35, 100}},
        {"restored", [&] { restore(); }, {24, 80}},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(Size(terminal_state.screen_rows, full_width_cols()), s.screen);
        EXPECT_EQ(told.back(), s.screen);
    }
}
