// The window layer the program is written against: windows, messages, timers, menu,
// message boxes, caret, scroll bar, keyboard state and display facts.
#pragma once

#include <cstdint>
#include <string>

using Window = int;                 // 0 is "no window"
constexpr Window no_window = 0;

enum class Msg : uint16_t {
    none,
    create, destroy, close, quit,
    paint, move, size, erase_background,
    set_focus, kill_focus,
    key_down, key_up, sys_key_down, sys_key_up, character,
    left_down, left_up, right_down, mouse_move, set_cursor,
    vscroll, timer, command, sys_command, init_menu,
    query_end_session, end_session,
    init_dialog,
};

// wparam of Msg::size
constexpr unsigned size_restored = 0, size_minimized = 1, size_maximized = 2;
// wparam of Msg::vscroll
enum ScrollCode : unsigned { sb_line_up, sb_line_down, sb_page_up, sb_page_down, sb_thumb_position,
                              sb_thumb_track, sb_top, sb_bottom, sb_end_scroll };
// lparam bit of Msg::key_down: the key was already down (a typematic repeat)
constexpr intptr_t key_previous_state = 1 << 30;
// lparam bit of key messages: an extended key of the enhanced keyboard (grey cursor block, keypad Enter, ...)
constexpr intptr_t key_extended = 1 << 24;
// lparam of key messages: repeat count in the low 16 bits, scan code in bits 16-23

struct Message {
    Window window = no_window;
    Msg type = Msg::none;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
};

using WindowProc = long (*)(Window, Msg, uintptr_t wparam, intptr_t lparam);

struct Rect { int left = 0, top = 0, right = 0, bottom = 0;
              int width() const { return right - left; } int height() const { return bottom - top; } };

// Windows
Window create_main_window(const char *title, WindowProc proc, int x, int y, int width, int height);
void destroy_window(Window w);
Window get_owner(Window w);                                 // a dialog's owner
long default_window_proc(Window w, Msg m, uintptr_t wparam, intptr_t lparam);
enum class Show { hide, normal, minimize, maximize, restore, no_activate };
void show_window(Window w, Show how);
bool is_window_visible(Window w);
bool is_iconic(Window w);                                   // minimised
bool is_zoomed(Window w);                                   // maximised
void set_window_text(Window w, const char *text);
std::string get_window_text(Window w);
void move_window(Window w, int x, int y, int width, int height);
Rect window_rect(Window w);                                 // outer frame, screen coordinates
Rect client_rect(Window w);                                 // (0, 0, width, height)
void invalidate(Window w, const Rect *area, bool erase);    // nullptr = the whole client area
void update_window(Window w);                               // paint now what is invalid
Rect paint_area(Window w);                                  // inside Msg::paint: the region to repaint
Window active_window();
Window focus_window();
void set_focus(Window w);
void enable_window(Window w, bool on);
void flash_window(Window w, bool invert);                  // the caption's visual bell
bool is_window_enabled(Window w);

// Messages
bool peek_message(Message &m);                 // takes one pending message, if any
bool get_message(Message &m);                  // waits for the next one; false on quit
void translate_message(const Message &m);      // key-down -> character messages
long dispatch_message(const Message &m);
void post_message(Window w, Msg type, uintptr_t wparam = 0, intptr_t lparam = 0);
long send_message(Window w, Msg type, uintptr_t wparam = 0, intptr_t lparam = 0);
void post_quit_message(int exit_code);
void remove_timer_messages(Window w);
int quit_code();

// Waits until a message is pending, the open comm device has something to report or
// `ms` milliseconds have passed. Never spins.
void wait_for_activity(int ms);
// The comm driver's descriptor: waits wake when it is readable, or writable while `want_write`,
// and call `service` when they wake. fd < 0 stops watching.
void watch_comm(int fd, bool want_write, void (*service)());

// Timers: timer 1 (50 ms) is the poll timer, timer 2 (1000 ms) the transfer clock.
bool set_timer(Window w, int id, unsigned period_ms);
void kill_timer(Window w, int id);

// Message boxes
enum : unsigned {
    mb_ok = 0x0, mb_ok_cancel = 0x1, mb_yes_no_cancel = 0x3, mb_yes_no = 0x4, mb_retry_cancel = 0x5,
    mb_icon_stop = 0x10, mb_icon_question = 0x20, mb_icon_exclamation = 0x30, mb_icon_information = 0x40,
};
enum : int { id_ok = 1, id_cancel = 2, id_abort = 3, id_retry = 4, id_ignore = 5, id_yes = 6, id_no = 7 };
int message_box(Window owner, const char *text, const char *title, unsigned style);   // nullptr title = no caption
void message_beep(unsigned sound = 0);

// Menu of the main window (items are built from resources/menu.h)
enum class MenuState { enabled, greyed };
void enable_menu_item(int id, MenuState state);
void check_menu_item(int id, bool checked);
MenuState menu_item_state(int id);
bool menu_item_checked(int id);

// Caret
void create_caret(Window w, int width, int height);
void destroy_caret();
void show_caret(Window w);
void hide_caret(Window w);
void set_caret_pos(int x, int y);

// Vertical scroll bar of the main window
void set_scroll_range(Window w, int min, int max);
void set_scroll_pos(Window w, int pos);
int scroll_pos(Window w);
void show_scroll_bar(Window w, bool show);

// Mouse state, for loops that follow a drag
bool left_button_held();
void mouse_position(Window w, int &x, int &y);   // client coordinates

// Keyboard state
constexpr int vk_numlock = 0x90;
bool key_down_now(int vk);                     // the key is held now (Shift 0x10, Ctrl 0x11, Alt 0x12)
bool key_toggled(int vk);                      // toggle state (Num Lock, Caps Lock)
void set_key_toggle(int vk, bool on);

// Display facts
int screen_width();
int screen_height();
int display_colours();
int caption_height();
int menu_height();
int border_width();
int border_height();
int vscroll_width();

// The platform's version word; a version for which the hard reset needs no extra Enter.
unsigned get_version();

// Application entry run by the backend: builds its event source, calls `main_body`, returns its code.
int run_application(int argc, char **argv, int (*main_body)(int, char **));
