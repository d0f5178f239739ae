// The Qt window layer on a real display: window geometry, drawing as the screen shows it,
// messages, timers, the comm descriptor, keys, menu, dialogs, clipboard and the PDF printer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QTimer>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/qt/main_window.h"
#include "resources/templates.h"

namespace {

std::string screenshot_dir = ".";
constexpr int cell_w = 9, cell_h = 14;

std::vector<Message> seen;

long recording_proc(Window w, Msg m, uintptr_t wp, intptr_t lp)
{
    seen.push_back({w, m, wp, lp});
    if (m == Msg::erase_background)
        fill_rect(Dc(wp), client_rect(w), 0x00FF00);   // as the program erases: the whole client area
    if (m == Msg::paint || m == Msg::erase_background)
        return 0;
    return default_window_proc(w, m, wp, lp);
}

// Dispatches everything that arrives for `ms` milliseconds, as the program's loop does.
void pump(int ms)
{
    uint32_t end = get_tick_count() + uint32_t(ms);
    while (int32_t(end - get_tick_count()) > 0) {
        Message m;
        while (peek_message(m)) {
            translate_message(m);
            dispatch_message(m);
        }
        int left = int(int32_t(end - get_tick_count()));
        if (left > 0)
            wait_for_activity(left);
    }
}

template <class F>
bool pump_until(F done, int ms = 3000)
{
    uint32_t end = get_tick_count() + uint32_t(ms);
    while (!done() && int32_t(end - get_tick_count()) > 0)
        pump(20);
    return done();
}

double cpu_ms()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// A main window sized, as the program sizes it, for 80 x 24 cells of 9 x 14 pixels.
struct TestWindow {
    Window w;
    TestWindow()
    {
        seen.clear();
        w = create_main_window("Test", recording_proc, 10, 10, 100, 100);
        move_window(w, 10, 10, 80 * cell_w + 2 * border_width() + vscroll_width(),
                    24 * cell_h + caption_height() + menu_height() + 2 * border_height());
        show_window(w, Show::normal);
        set_focus(w);
        pump_until([&] { return qtb::find_main(w)->client->isVisible(); });
        pump(150);
    }
    ~TestWindow() { destroy_window(w); pump(20); }
    qtb::MainObj &obj() const { return *qtb::find_main(w); }
    // What the X server shows in the client area.
    QImage shown()
    {
        pump(80);
        return QGuiApplication::primaryScreen()->grabWindow(obj().client->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    int count(Msg type) const { return int(std::count_if(seen.begin(), seen.end(), [&](const Message &m) { return m.type == type; })); }
};

Font vt_font(uint8_t variant, bool underline = false, int w = cell_w, int h = cell_h)
{
    FontRequest r;
    r.face = variant & 1 ? "vtspecl" : "vtascii";
    r.width = w;
    r.height = h;
    r.variant = variant;
    r.underline = underline;
    return create_font(r);
}

void text_at(Dc dc, int col, int row, const std::string &s)
{
    text_out(dc, col * cell_w, row * cell_h, reinterpret_cast<const uint8_t *>(s.data()), int(s.size()));
}

bool is_dark(QRgb p) { return qGray(p) < 100; }

// Keys sent to a modal box a little later; should they be lost, the box is closed after a few
// seconds so that the test fails instead of hanging.
struct PressLater {
    QTimer rescue;
    explicit PressLater(const char *keys)
    {
        std::system((std::string("(sleep 0.8; xdotool key ") + keys + ") &").c_str());
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        rescue.start(6000);
    }
};

}  // namespace

TEST(QtWindow, ClientSizeMaximiseAndRestore)
{
    TestWindow t;
    EXPECT_EQ(add_font_resource("VT220.FON"), 1);
    Rect c = client_rect(t.w);
    EXPECT_EQ(c.width(), 80 * cell_w);
    EXPECT_EQ(c.height(), 24 * cell_h);
    QImage img = t.shown();
    EXPECT_EQ(img.width(), 80 * cell_w);
    EXPECT_EQ(img.height(), 24 * cell_h);
    EXPECT_GT(menu_height(), 10);
    EXPECT_GE(display_colours(), 16);
    EXPECT_EQ(screen_width(), 1024);

    // An invalid area comes back as one paint, erased first when asked, and update_window
    // paints it at once.
    pump(100);
    fill_rect(get_dc(t.w), client_rect(t.w), 0xFFFFFF);
    seen.clear();
    Rect a{10, 20, 30, 40}, b{50, 20, 60, 45};
    invalidate(t.w, &a, false);
    invalidate(t.w, &b, true);
    update_window(t.w);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].type, Msg::erase_background);
    EXPECT_EQ(seen[0].wparam, uintptr_t(get_dc(t.w)));
    EXPECT_EQ(seen[1].type, Msg::paint);
    Rect painted = paint_area(t.w);
    EXPECT_EQ(std::tie(painted.left, painted.top, painted.right, painted.bottom), std::make_tuple(10, 20, 60, 45));
    pump(50);
    EXPECT_EQ(t.count(Msg::paint), 1) << "a painted area is valid again";
    QImage erased = t.shown();
    EXPECT_EQ(erased.pixel(55, 30) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(erased.pixel(5, 30) & 0xFFFFFF, 0xFFFFFFu) << "erasing reached outside the invalid area";
    EXPECT_EQ(erased.pixel(55, 50) & 0xFFFFFF, 0xFFFFFFu) << "erasing reached outside the invalid area";

    seen.clear();
    show_window(t.w, Show::maximize);
    ASSERT_TRUE(pump_until([&] { return is_zoomed(t.w) && client_rect(t.w).width() > 80 * cell_w; }));
    pump(100);
    auto last_size = std::find_if(seen.rbegin(), seen.rend(), [](const Message &m) { return m.type == Msg::size; });
    ASSERT_NE(last_size, seen.rend());
    EXPECT_EQ(last_size->wparam, size_maximized);
    EXPECT_EQ(int(last_size->lparam & 0xFFFF), client_rect(t.w).width());
    EXPECT_GT(t.count(Msg::paint), 0);          // the larger client area is painted by the program

    seen.clear();
    show_window(t.w, Show::restore);
    ASSERT_TRUE(pump_until([&] { return client_rect(t.w).width() == 80 * cell_w; }));
    pump(100);
    last_size = std::find_if(seen.rbegin(), seen.rend(), [](const Message &m) { return m.type == Msg::size; });
    ASSERT_NE(last_size, seen.rend());
    EXPECT_EQ(last_size->wparam, size_restored);
    EXPECT_EQ(client_rect(t.w).height(), 24 * cell_h);

    // Minimised: one size message; showing it again without activating keeps it minimised
    // and does not start a storm of size messages.
    seen.clear();
    show_window(t.w, Show::minimize);
    pump(100);
    EXPECT_TRUE(is_iconic(t.w));
    show_window(t.w, Show::no_activate);
    pump(100);
    EXPECT_TRUE(is_iconic(t.w));
    EXPECT_EQ(t.count(Msg::size), 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(std::find_if(seen.begin(), seen.end(), [](const Message &m) { return m.type == Msg::size; })->wparam, size_minimized);
    show_window(t.w, Show::restore);
    pump(100);
    EXPECT_FALSE(is_iconic(t.w));
    EXPECT_EQ(client_rect(t.w).width(), 80 * cell_w);
}

TEST(QtDrawing, LineDrawingAttributesAndScreenshot)
{
    TestWindow t;
    Dc dc = get_dc(t.w);
    fill_rect(dc, client_rect(t.w), 0xFFFFFF);
    Font normal = vt_font('d'), special = vt_font('e'), underlined = vt_font('d', true), bold = vt_font('f');
    Font dbl_w = vt_font('d', false, 2 * cell_w, cell_h), dbl_h = vt_font('j', false, 2 * cell_w, 2 * cell_h);
    set_text_colour(dc, 0x000000);
    set_bk_colour(dc, 0xFFFFFF);
    set_bk_opaque(dc, true);
    select_font(dc, special);
    text_at(dc, 2, 1, "lqqqqqqqqk");             // a box in DEC Special Graphics
    text_at(dc, 2, 2, "x        x");
    text_at(dc, 2, 3, "tqqqqnqqqu");
    text_at(dc, 2, 4, "x    x   x");
    text_at(dc, 2, 5, "mqqqqvqqqj");
    text_at(dc, 14, 1, "`abcdefghijklmnopqrstuvwxyz{|}~");
    select_font(dc, normal);
    text_at(dc, 4, 2, "Box");
    text_at(dc, 14, 2, "Normal text \xA8 \xE9\xF7\xFD");
    select_font(dc, bold);
    text_at(dc, 14, 3, "Bold text");
    select_font(dc, underlined);
    text_at(dc, 14, 4, "Underlined");
    select_font(dc, normal);
    set_text_colour(dc, 0xFFFFFF);               // reverse: the colours swapped
    set_bk_colour(dc, 0x000000);
    text_at(dc, 14, 5, "Reverse");
    set_text_colour(dc, 0x000000);
    set_bk_colour(dc, 0xFFFFFF);
    select_font(dc, dbl_w);
    text_out(dc, 0, 8 * cell_h, reinterpret_cast<const uint8_t *>("Wide"), 4);
    select_font(dc, dbl_h);                      // upper half, then lower half of a double-height line
    Rect upper{0, 10 * cell_h, 40 * 2 * cell_w, 11 * cell_h}, lower{0, 11 * cell_h, 40 * 2 * cell_w, 12 * cell_h};
    set_clip_rect(dc, &upper);
    text_out(dc, 0, 10 * cell_h, reinterpret_cast<const uint8_t *>("Tall"), 4);
    set_clip_rect(dc, &lower);
    text_out(dc, 0, 10 * cell_h, reinterpret_cast<const uint8_t *>("Tall"), 4);
    set_clip_rect(dc, nullptr);
    TextMetrics tm = text_metrics(dc);
    EXPECT_EQ(tm.height, 2 * cell_h);
    EXPECT_EQ(tm.ave_char_width, 2 * cell_w);

    QImage img = t.shown();
    img.save(QString::fromStdString(screenshot_dir + "/qt_drawing.png"));
    auto px = [&](int x, int y) { return img.pixel(x, y); };

    // The horizontal line of 'q' runs through every cell edge on one pixel row, and the
    // corner's vertical stroke meets the 'x' below it at the row boundary.
    int line_row = -1;
    for (int y = cell_h; y < 2 * cell_h && line_row < 0; ++y)
        if (is_dark(px(4 * cell_w, y)))
            line_row = y;
    ASSERT_GE(line_row, 0);
    for (int x = 3 * cell_w - 1; x <= 11 * cell_w; ++x)
        EXPECT_TRUE(is_dark(px(x, line_row))) << "gap in the top line at x=" << x;
    int vx = -1;
    for (int x = 2 * cell_w; x < 3 * cell_w && vx < 0; ++x)
        if (is_dark(px(x, 3 * cell_h - 1)))
            vx = x;
    ASSERT_GE(vx, 0);
    for (int y = line_row; y < 5 * cell_h; ++y)
        EXPECT_TRUE(is_dark(px(vx, y))) << "gap in the left line at y=" << y;
    // The crossing 'n' of the middle row joins all four ways.
    int cx = 7 * cell_w + (vx - 2 * cell_w);
    EXPECT_TRUE(is_dark(px(cx, 3 * cell_h))) << "cross does not reach its top edge";
    EXPECT_TRUE(is_dark(px(cx, 4 * cell_h - 1))) << "cross does not reach its bottom edge";

    // The reverse cell's background is the text colour; the underline fills one row of its cells.
    EXPECT_TRUE(is_dark(px(14 * cell_w + 1, 5 * cell_h + 1)));
    bool underline_found = false;
    for (int y = 4 * cell_h + cell_h / 2; y < 5 * cell_h && !underline_found; ++y) {
        bool full = true;
        for (int x = 14 * cell_w; x < 24 * cell_w; ++x)
            full &= is_dark(px(x, y));
        underline_found = full;
    }
    EXPECT_TRUE(underline_found) << "no unbroken underline row under the underlined run";
    // Double height: the two halves come from the one tall glyph, so the left stroke of 'T'
    // is continuous across the band boundary.
    int tall_stem = -1;
    for (int x = 0; x < 2 * cell_w && tall_stem < 0; ++x)
        if (is_dark(px(x, 11 * cell_h - 1)) && is_dark(px(x, 11 * cell_h)))
            tall_stem = x;
    EXPECT_GE(tall_stem, 0) << "double-height halves do not meet";

    for (Font f : {normal, special, underlined, bold, dbl_w, dbl_h})
        delete_font(f);
}

TEST(QtDrawing, InvertClipAndScrollMovePixels)
{
    TestWindow t;
    Dc dc = get_dc(t.w);
    fill_rect(dc, client_rect(t.w), 0xFFFFFF);
    fill_rect(dc, {0, 0, 90, 14}, 0x0000FF);                     // a blue band on row 0
    invert_rect(dc, {0, 0, 45, 14});
    Rect clip{0, 0, 300, 100};
    set_clip_rect(dc, &clip);
    fill_rect(dc, {250, 20, 400, 30}, 0xFF0000);                 // cut at the clip's right edge
    set_clip_rect(dc, nullptr);
    fill_rect(dc, {100, 40, 109, 54}, 0x00FF00);                 // a marker cell on row 2
    fill_rect(dc, {500, 322, 509, 336}, 0xFF00FF);               // and one on the bottom row
    // Rows 1..23 move up one row; row 0 is outside the scroll and the clip.
    scroll_dc(dc, 0, -14, {0, 14, 720, 336}, {0, 14, 720, 336});
    QImage img = t.shown();
    auto at = [&](int x, int y) { return img.pixel(x, y) & 0xFFFFFF; };
    EXPECT_EQ(at(10, 5), 0xFFFF00u);                             // inverted blue is yellow
    EXPECT_EQ(at(60, 5), 0x0000FFu);
    EXPECT_EQ(at(299, 15), 0xFF0000u);                           // the red band moved up ...
    EXPECT_EQ(at(300, 15), 0xFFFFFFu);                           // ... as cut by the earlier clip
    EXPECT_EQ(at(299, 13), 0xFFFFFFu);                           // not into row 0
    EXPECT_EQ(at(299, 25), 0xFFFFFFu);
    EXPECT_EQ(at(104, 30), 0x00FF00u);
    EXPECT_EQ(at(104, 45), 0xFFFFFFu);
    EXPECT_EQ(at(504, 318), 0xFF00FFu);                          // the bottom row moved up and
    EXPECT_EQ(at(504, 333), 0xFF00FFu);                          // stays until the program repaints it
}

TEST(QtMessages, TimersCommDescriptorAndIdle)
{
    TestWindow t;
    seen.clear();
    ASSERT_TRUE(set_timer(t.w, 1, 50));
    double before = cpu_ms();
    pump(530);
    kill_timer(t.w, 1);
    EXPECT_LT(cpu_ms() - before, 60.0) << "an idle window with its poll timer must not burn the processor";
    int ticks = t.count(Msg::timer);
    EXPECT_GE(ticks, 5);                         // ten are due; a loaded machine may run late
    EXPECT_LE(ticks, 11);

    // Idle: waiting costs next to no processor time.
    before = cpu_ms();
    uint32_t start = get_tick_count();
    wait_for_activity(400);
    EXPECT_GE(get_tick_count() - start, 390u);
    EXPECT_LT(cpu_ms() - before, 40.0);

    // The comm descriptor wakes a wait at once and calls the service.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    static int reader, serviced;
    reader = fds[0];
    serviced = 0;
    watch_comm(fds[0], false, [] {
        char buf[64];
        while (::read(reader, buf, sizeof buf) > 0) {}
        ++serviced;
    });
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    start = get_tick_count();
    wait_for_activity(2000);
    EXPECT_LT(get_tick_count() - start, 500u);
    EXPECT_GE(serviced, 1);

    // A service that leaves the data where it is does not make waiting spin.
    watch_comm(fds[0], false, [] { ++serviced; });
    ASSERT_EQ(::write(fds[1], "y", 1), 1);
    before = cpu_ms();
    start = get_tick_count();
    while (get_tick_count() - start < 400)
        wait_for_activity(int(400 - (get_tick_count() - start)));
    EXPECT_LT(cpu_ms() - before, 60.0);
    EXPECT_LT(serviced, 1000);
    watch_comm(-1, false, nullptr);
    close(fds[0]);
    close(fds[1]);
}

TEST(QtKeys, RealKeyEventsCarryCodesAndCharacters)
{
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool not installed";
    TestWindow t;
    set_key_toggle(vk_numlock, true);
    seen.clear();
    ASSERT_EQ(std::system("xdotool key a shift+b Up KP_Enter KP_Begin F11 ctrl+c BackSpace"), 0);
    ASSERT_TRUE(pump_until([&] { return t.count(Msg::key_down) >= 10; }));
    pump(100);
    struct Expect { unsigned vk; unsigned scan; bool extended; };
    const Expect downs[] = {
        {'A', 0x1E, false}, {0x10, 0x2A, false}, {'B', 0x30, false}, {0x26, 0x48, true}, {0x0D, 0x1C, true},
        {0x65, 0x4C, false}, {0x7A, 0x57, false}, {0x11, 0x1D, false}, {'C', 0x2E, false}, {0x08, 0x0E, false},
    };
    std::vector<Message> keys, chars;
    for (const auto &m : seen) {
        if (m.type == Msg::key_down)
            keys.push_back(m);
        if (m.type == Msg::character)
            chars.push_back(m);
    }
    std::string got;
    for (const auto &k : keys)
        got += std::to_string(k.wparam) + "/" + std::to_string((k.lparam >> 16) & 0xFF) + " ";
    ASSERT_EQ(keys.size(), std::size(downs)) << got;
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys[i].wparam, downs[i].vk);
        EXPECT_EQ(unsigned(keys[i].lparam >> 16) & 0xFF, downs[i].scan);
        EXPECT_EQ((keys[i].lparam & key_extended) != 0, downs[i].extended);
        EXPECT_EQ(keys[i].lparam & 0xFFFF, 1);
    }
    std::string text;
    for (const auto &c : chars)
        text += char(c.wparam);
    EXPECT_EQ(text, std::string("aB\r5\x03\b"));

    // Alt combinations and F10 are system keys and make no characters.
    seen.clear();
    ASSERT_EQ(std::system("xdotool key alt+x F10"), 0);
    ASSERT_TRUE(pump_until([&] { return t.count(Msg::sys_key_down) >= 3; }));
    pump(100);
    std::vector<uintptr_t> sys;
    for (const auto &m : seen)
        if (m.type == Msg::sys_key_down)
            sys.push_back(m.wparam);
    EXPECT_EQ(sys, (std::vector<uintptr_t>{0x12, 'X', 0x79}));
    EXPECT_EQ(t.count(Msg::key_down), 0);
    EXPECT_EQ(t.count(Msg::character), 0);
}

namespace {

constexpr ControlTemplate probe_controls[] = {
    {100, Ctl::text_left, "&Name:", 4, 4, 40, 10},
    {101, Ctl::edit, "", 48, 4, 80, 12},
    {102, Ctl::check_box, "&Check", 4, 20, 60, 12},
    {103, Ctl::group_box, "Group", 70, 18, 70, 40},
    {104, Ctl::radio_button, "One", 74, 28, 50, 10},
    {105, Ctl::radio_button, "Two", 74, 40, 50, 10},
    {106, Ctl::list_box, "", 4, 60, 100, 50},
    {107, Ctl::frame, "", 4, 116, 136, 8},
    {108, Ctl::text_left, "", 4, 128, 136, 10},
    {-1, Ctl::text_left, "unnamed one", 4, 140, 60, 8},
    {-1, Ctl::text_left, "unnamed two", 4, 150, 60, 8},
    {1, Ctl::default_button, "Ok", 110, 140, 30, 14},
    {2, Ctl::button, "Cancel", 70, 140, 36, 14},
};
constexpr DialogTemplate probe_dialog{9801, "Probe", 150, 170, probe_controls};

Window open_probe;
std::vector<std::pair<int, unsigned>> dialog_commands;

int probe_proc(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam)
{
    if (m == Msg::init_dialog) {
        open_probe = dlg;
        set_dlg_item_text(dlg, 101, "start");
        check_radio_button(dlg, 104, 105, 105);
        return 1;
    }
    if (m == Msg::command) {
        dialog_commands.emplace_back(int(wparam), command_notify(lparam));
        if (wparam == 102)
            check_dlg_button(dlg, 102, !is_dlg_button_checked(dlg, 102));
        if (wparam == 1 || wparam == 2)
            end_dialog(dlg, wparam == 1 ? 11 : 22);
    }
    return 0;
}

long ending_proc(Window w, Msg m, uintptr_t wp, intptr_t lp)
{
    if (m == Msg::timer && open_probe) {         // the main window's messages flow during the dialog
        kill_timer(w, 2);
        end_dialog(open_probe, 33);
    }
    return recording_proc(w, m, wp, lp);
}

}  // namespace

TEST(QtDialogs, ControlsListsDirectoriesAndModalRuns)
{
    add_dialog_templates({&probe_dialog, 1});
    TestWindow t;
    open_probe = no_window;
    Window dlg = create_dialog(9801, t.w, probe_proc);
    ASSERT_NE(dlg, no_window);
    pump(200);
    EXPECT_EQ(dlg_item_text(dlg, 101), "start");
    set_edit_limit(dlg, 101, 4);
    set_dlg_item_text(dlg, 101, "abcdefgh");
    EXPECT_EQ(dlg_item_text(dlg, 101), "abcd");
    EXPECT_EQ(dlg_item_text(dlg, 100), "&Name:");
    QStringList labels;                          // statics sharing the id -1 all show their text
    for (auto *l : qtb::find(dlg)->widget->findChildren<QLabel *>())
        labels << l->text();
    EXPECT_TRUE(labels.contains("unnamed one") && labels.contains("unnamed two")) << labels.join('|').toStdString();
    set_dlg_item_int(dlg, 108, -42);
    EXPECT_EQ(dlg_item_text(dlg, 108), "-42");
    EXPECT_TRUE(is_dlg_button_checked(dlg, 105));
    EXPECT_FALSE(is_dlg_button_checked(dlg, 104));
    enable_dlg_item(dlg, 104, false);
    EXPECT_FALSE(is_window_enabled(dlg_item(dlg, 104)));

    EXPECT_EQ(lb_add(dlg, 106, "first"), 0);
    EXPECT_EQ(lb_add(dlg, 106, "second"), 1);
    lb_select(dlg, 106, 1);
    EXPECT_EQ(lb_selection(dlg, 106), 1);
    lb_delete(dlg, 106, 0);
    EXPECT_EQ(lb_count(dlg, 106), 1);
    EXPECT_EQ(lb_text(dlg, 106, 0), "second");

    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("orx_qt_dir_" + std::to_string(getpid()));
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "A.VT") << "x";
    fs::path before = fs::current_path();
    ASSERT_TRUE(dlg_dir_list(dlg, (dir / "*.VT").string(), 106, 108, dir_with_directories));
    EXPECT_EQ(dlg_item_text(dlg, 108), dir.string());
    ASSERT_EQ(lb_count(dlg, 106), 3);            // A.VT, [..], [sub]
    lb_select(dlg, 106, 2);
    std::string name;
    EXPECT_TRUE(dlg_dir_select(dlg, name, 106));
    EXPECT_EQ(name, "sub");
    fs::current_path(before);
    fs::remove_all(dir);

    Rect frame = control_rect(dlg, 107);
    EXPECT_GT(frame.width(), 100);
    fill_control(dlg, 107, frame.width() / 2, true);
    pump(100);
    QImage shot = QGuiApplication::primaryScreen()->grabWindow(qtb::find(dlg)->widget->winId()).toImage();
    shot.save(QString::fromStdString(screenshot_dir + "/qt_dialog.png"));

    // The procedure hears about real clicks; check marks change only when it sets them.
    dialog_commands.clear();
    if (std::system("command -v xdotool >/dev/null 2>&1") == 0) {
        QWidget *check = qtb::find(dlg_item(dlg, 102))->widget;
        QPoint p = check->mapToGlobal(QPoint(6, check->height() / 2));
        std::string click = "xdotool mousemove " + std::to_string(p.x()) + " " + std::to_string(p.y()) + " click 1";
        ASSERT_EQ(std::system(click.c_str()), 0);
        ASSERT_TRUE(pump_until([] { return !dialog_commands.empty(); }));
        EXPECT_EQ(dialog_commands.front(), (std::pair<int, unsigned>{102, bn_clicked}));
        EXPECT_TRUE(is_dlg_button_checked(dlg, 102));
    }
    destroy_window(dlg);
    EXPECT_EQ(dlg_item(dlg, 101), no_window);

    // A modal run keeps dispatching the main window's messages; Escape answers Cancel.
    open_probe = no_window;
    auto *main_obj = qtb::find_main(t.w);
    main_obj->proc = ending_proc;
    set_timer(t.w, 2, 300);
    EXPECT_EQ(dialog_box(9801, t.w, probe_proc), 33);
    main_obj->proc = recording_proc;
    if (std::system("command -v xdotool >/dev/null 2>&1") == 0) {
        PressLater escape("Escape");
        EXPECT_EQ(dialog_box(9801, t.w, probe_proc), 22);
    }
    EXPECT_EQ(dialog_box(424242, t.w, probe_proc), -1);
}

TEST(QtDialogs, EveryRadioAndCheckLabelOfOurDialogsFitsItsControl)
{
    TestWindow t;
    using Templates = std::span<const DialogTemplate> (*)();
    for (Templates list : {shell_dialogs, config_dialogs, serial_dialogs, dialer_dialogs, transfer_dialogs, setup_dialogs})
        for (const DialogTemplate &d : list()) {
            Window dlg = create_dialog(d.id, t.w, nullptr);
            ASSERT_NE(dlg, no_window) << d.id;
            for (auto *b : qtb::find(dlg)->widget->findChildren<QAbstractButton *>()) {
                if (!qobject_cast<QRadioButton *>(b) && !qobject_cast<QCheckBox *>(b))
                    continue;                        // push buttons centre their text in a wider hint
                SCOPED_TRACE(testing::Message() << "dialog " << d.id << " \"" << b->text().toStdString() << "\"");
                EXPECT_LE(b->sizeHint().width(), b->width());
            }
            destroy_window(dlg);
        }
}

TEST(QtMenu, StatesAndCommands)
{
    TestWindow t;
    EXPECT_EQ(menu_item_state(1010), MenuState::greyed);     // as the resource has it
    EXPECT_TRUE(menu_item_checked(3060));
    enable_menu_item(1010, MenuState::enabled);
    check_menu_item(3060, false);
    EXPECT_EQ(menu_item_state(1010), MenuState::enabled);
    EXPECT_FALSE(menu_item_checked(3060));
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool not installed";
    seen.clear();
    ASSERT_EQ(std::system("xdotool key alt+f"), 0);
    ASSERT_TRUE(pump_until([&] { return t.count(Msg::init_menu) > 0; }));
    std::system("xdotool key Return");
    ASSERT_TRUE(pump_until([&] { return t.count(Msg::command) > 0; }));
    auto cmd = std::find_if(seen.begin(), seen.end(), [](const Message &m) { return m.type == Msg::command; });
    EXPECT_EQ(cmd->wparam, 1000u);                           // "&Open..." is the first item
}

TEST(QtScrollBar, ClicksAskTheProgram)
{
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool not installed";
    TestWindow t;
    set_scroll_range(t.w, 38, 50);
    set_scroll_pos(t.w, 50);
    seen.clear();
    QScrollBar *bar = t.obj().scroll;
    QPoint up_arrow = bar->mapToGlobal(QPoint(bar->width() / 2, 3));
    std::string click = "xdotool mousemove " + std::to_string(up_arrow.x()) + " " + std::to_string(up_arrow.y()) + " click 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    ASSERT_TRUE(pump_until([&] { return t.count(Msg::vscroll) > 0; }));
    pump(100);
    std::vector<uintptr_t> codes;
    for (const auto &m : seen)
        if (m.type == Msg::vscroll)
            codes.push_back(m.wparam);
    EXPECT_EQ(codes, std::vector<uintptr_t>{sb_line_up});
    EXPECT_EQ(scroll_pos(t.w), 50);                 // the program moves it, not the click
    EXPECT_EQ(bar->value(), 50);
    set_scroll_pos(t.w, 49);
    EXPECT_EQ(bar->value(), 49);
    pump(50);
    EXPECT_EQ(t.count(Msg::vscroll), 1) << "the program's own moves are not reported back";
}

TEST(QtBoxes, MessageBoxAnswersAndClipboard)
{
    TestWindow t;
    if (std::system("command -v xdotool >/dev/null 2>&1") == 0) {
        {
            PressLater escape("Escape");
            EXPECT_EQ(message_box(t.w, "OK to Break Connection?", "ORX", mb_yes_no | mb_icon_question), id_no);
        }
        PressLater enter("Return");
        EXPECT_EQ(message_box(t.w, "Notice", nullptr, mb_ok | mb_icon_information), id_ok);
    }
    EXPECT_TRUE(set_clipboard_text("h\xC3\xA9llo\nworld"));
    EXPECT_TRUE(clipboard_has_text());
    EXPECT_EQ(clipboard_text(), "h\xC3\xA9llo\nworld");
    empty_clipboard();
    EXPECT_FALSE(clipboard_has_text());
}

TEST(QtPrinter, PdfPagesHoldTheText)
{
    std::string pdf = (std::filesystem::temp_directory_path() / ("orx_print_" + std::to_string(getpid()) + ".pdf")).string();
    setenv("ORX_PRINTER", ("pdf:" + pdf).c_str(), 1);
    std::string device = profile_string("windows", "device", "");
    EXPECT_EQ(profile_string("windows", "nothing", "fb"), "fb");
    size_t c1 = device.find(','), c2 = device.find(',', c1 + 1);
    ASSERT_NE(c2, std::string::npos);
    Dc dc = create_printer_dc(device.substr(c1 + 1, c2 - c1 - 1).c_str(), device.substr(0, c1).c_str(), device.substr(c2 + 1).c_str());
    ASSERT_NE(dc, 0);
    select_font(dc, stock_font(StockFont::system));
    ASSERT_GT(start_doc(dc, "ORX"), 0);
    TextMetrics tm = text_metrics(dc);
    Size page = physical_page_size(dc);
    EXPECT_GT(page.width / tm.ave_char_width, 60);
    EXPECT_GT(page.height / tm.height, 40);
    text_out(dc, 0, 0, reinterpret_cast<const uint8_t *>("FIRST PAGE"), 10);
    text_out(dc, 0, tm.height, reinterpret_cast<const uint8_t *>("second line"), 11);
    EXPECT_GT(new_frame(dc), 0);
    text_out(dc, 0, 0, reinterpret_cast<const uint8_t *>("NEXT PAGE"), 9);
    EXPECT_GT(new_frame(dc), 0);
    EXPECT_GT(end_doc(dc), 0);
    delete_dc(dc);
    unsetenv("ORX_PRINTER");

    if (std::system("command -v pdfinfo >/dev/null && command -v pdftotext >/dev/null") != 0)
        GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) not installed";
    std::string info_cmd = "pdfinfo " + pdf + " | grep -q '^Pages: *2$'";
    EXPECT_EQ(std::system(info_cmd.c_str()), 0) << "the trailing page end must not add an empty page";
    std::string text_cmd = "pdftotext -layout " + pdf + " - | tr -s ' \\f\\n' ' '";
    FILE *p = popen(text_cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    EXPECT_EQ(std::string(buf, n), "FIRST PAGE second line NEXT PAGE ");
    std::filesystem::remove(pdf);
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--screenshots=", 0) == 0)
            screenshot_dir = argv[i] + 14;
    return run_application(argc, argv, [](int, char **) { return RUN_ALL_TESTS(); });
}
