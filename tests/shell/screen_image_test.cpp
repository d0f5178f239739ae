// The screen image: its proposed names and the text it writes for the live screen and the
// scroll-back view.
#include "tests/shell/shell_fixture.h"

#include <cstdio>

#include "platform/dialog.h"

using namespace shell_test;

namespace {

constexpr int screen_image_item = 1060, name_field = 2303;

class ScreenImage : public Shell {
protected:
    void SetUp() override
    {
        Shell::SetUp();
        start_with_loopback();
    }
    // Runs the dialog, takes the proposed name (or `name`) and returns what was proposed.
    std::string capture(const std::string &name = "", int button = id_ok)
    {
        std::string proposed;
        headless::on_dialog(120, [&](Window dlg) {
            proposed = dlg_item_text(dlg, name_field);
            if (!name.empty())
                headless::type_text(dlg, name_field, name);
            headless::press(dlg, button);
        });
        command(screen_image_item);
        return proposed;
    }
    static std::string row(const std::string &text, int cols = 80)
    {
        return text + std::string(size_t(cols) - text.size(), ' ') + "\r\n";
    }
    static std::string blank_rows(int n, int cols = 80)
    {
        std::string rows;
        for (int i = 0; i < n; ++i)
            rows += row("", cols);
        return rows;
    }
};

}  // namespace

TEST_F(ScreenImage, ProposedNamesAreNumberedFromTheConfigurationFile)
{
    const struct { const char *config_file; std::vector<std::string> existing; const char *proposed; } cases[] = {
        {"", {}, "WINORX.S00"},
        {"", {"WINORX.S00"}, "WINORX.S01"},
        {"C:\\HOSTS\\UNIX.VT", {}, "UNIX.S00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.proposed);
        std::snprintf(settings.config_file, sizeof settings.config_file, "%s", c.config_file);
        for (const auto &name : c.existing)
            std::ofstream(name) << "old";
        EXPECT_EQ(capture("", id_cancel), c.proposed);
        EXPECT_FALSE(fs::exists(c.proposed));
        for (const auto &name : c.existing)
            EXPECT_EQ(file_bytes(name), "old");
    }
    capture();
    EXPECT_EQ(fs::status("UNIX.S00").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ScreenImage, EveryCellIsWrittenAsItsCodeWithControlsAsSpaces)
{
    feed("\x1b[H\x1b[2Jab");
    // Row 1 double width, row 2 line drawing (its cells keep the codes q and x), row 3 a cell
    // holding a control code; the cursor ends on a normal row.
    feed("\r\n\x1b#6wide\r\n\x1b(0lqqkx\x1b(B\r\nc  c\r\n");
    row_cells(3)[1] = 0x07;
    row_cells(3)[2] = 0x1F;
    capture("shot.txt");
    std::string expected = row("ab") + row("wide") + row("lqqkx") + row("c  c") + blank_rows(20);
    EXPECT_EQ(file_bytes("shot.txt"), expected);
}

TEST_F(ScreenImage, InUtf8ModeRowsAreUtf8Text)
{
    settings.utf8 = 1;
    feed("\x1b[H\x1b[2Jcaf\u00e9 \u65e5\u672c e\u0301\r\n\x1b(0lqk\x1b(B");
    capture("shot.txt");
    // Every row is its 80 cells: a wide character once for its two, a mark with its base.
    std::string first = "caf\u00e9 \u65e5\u672c e\u0301" + std::string(80 - 11, ' ') + "\r\n";
    std::string second = "\u250C\u2500\u2510" + std::string(77, ' ') + "\r\n";
    EXPECT_EQ(file_bytes("shot.txt"), first + second + blank_rows(22));
}

TEST_F(ScreenImage, TheCursorOnADoubleWidthLineStillWritesWholeRows)
{
    feed("\x1b[H\x1b[2J" + std::string(80, 'n') + "\r\n\x1b#6wide");
    capture("shot.txt");
    EXPECT_EQ(file_bytes("shot.txt"), row(std::string(80, 'n')) + row("wide") + blank_rows(22));
}

TEST_F(ScreenImage, TheScrollBackViewIsWrittenAsShown)
{
    std::string lines;
    for (int i = 1; i <= 30; ++i) {
        char text[8];
        std::snprintf(text, sizeof text, "L%02d", i);
        lines += text;
        if (i < 30)
            lines += "\r\n";
    }
    feed(lines);
    ASSERT_EQ(terminal_state.history_count, 6);     // L01..L06 scrolled off
    send_message(main_window, Msg::vscroll, sb_thumb_position, 46);
    ASSERT_EQ(scroll_pos(main_window), 46);
    capture("back.txt");
    std::string expected;
    for (int i = 3; i <= 26; ++i) {                 // history 46..49, then screen rows 0..19
        char text[8];
        std::snprintf(text, sizeof text, "L%02d", i);
        expected += row(text);
    }
    EXPECT_EQ(file_bytes("back.txt"), expected);
}

TEST_F(ScreenImage, AnEmptyNameWritesNothing)
{
    feed("ab");
    headless::on_dialog(120, [](Window dlg) {
        headless::type_text(dlg, name_field, "");
        headless::press(dlg, id_ok);
    });
    command(screen_image_item);
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);   // ORX.GLB
    EXPECT_TRUE(headless::message_boxes().empty());
}

TEST_F(ScreenImage, AFileThatCannotBeMadeIsReported)
{
    capture("no-such-directory/shot.txt");
    ASSERT_EQ(headless::message_boxes().size(), 1u);
    EXPECT_EQ(headless::message_boxes()[0].text, "File Not Opened");
    EXPECT_EQ(headless::message_boxes()[0].title, "ORX");
}

TEST_F(ScreenImage, AnExistingFileNamedByTheUserIsRewrittenAndKeepsItsMode)
{
    std::ofstream("mine.txt") << std::string(5000, 'x');
    fs::permissions("mine.txt", fs::perms::owner_all | fs::perms::group_read);
    feed("ab");
    capture("mine.txt");
    EXPECT_EQ(file_bytes("mine.txt"), row("ab") + blank_rows(23));
    EXPECT_EQ(fs::status("mine.txt").permissions() & fs::perms::all, fs::perms::owner_all | fs::perms::group_read);
}
