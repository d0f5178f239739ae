// Headless windows, message queue, timers, message boxes, menu, caret, scroll bar and keys.
#include <poll.h>

#include "platform/clock.h"
#include "platform/headless/state.h"
#include "resources/menu.h"

namespace headless {

State &state()
{
    static State s;
    return s;
}

WindowObj *find(Window w)
{
    auto it = state().windows.find(w);
    return it == state().windows.end() ? nullptr : &it->second;
}

Control *WindowObj::control(int id)
{
    for (auto &c : controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

Window new_window(WindowObj obj)
{
    Window h = state().next_handle++;
    obj.handle = h;
    state().windows[h] = std::move(obj);
    return h;
}

void reset_menu()
{
    state().menu.clear();
    for (const auto &popup : main_menu())
        for (const auto &item : popup.items)
            if (item.id)
                state().menu[item.id] = {item.greyed ? MenuState::greyed : MenuState::enabled, item.checked};
}

void reset()
{
    auto hook = state().text_hook;
    state() = State{};
    reset_menu();
    reset_gdi();
    (void)hook;
}

const std::vector<BoxRecord> &message_boxes() { return state().boxes; }
void set_box_answer(int answer) { state().default_answer = answer; }
int box_answer() { return state().default_answer; }
void queue_box_answer(int answer) { state().box_answers.push_back(answer); }
int beeps() { return state().beeps; }
void hold_key(int vk, bool down) { state().held[vk] = down; }
void drag_path(std::vector<std::pair<int, int>> points)
{
    state().drag = std::move(points);
    state().drag_next = 0;
}
void on_control_text(std::function<void(Window, int, const std::string &)> hook) { state().text_hook = std::move(hook); }
std::vector<std::string> &drawing_log() { return state().drawing; }
void record_drawing(bool on) { state().record_drawing = on; }
std::vector<std::string> &printed() { return state().printed; }
PrinterFaults &printer_faults() { return state().printer_faults; }
std::string &clipboard() { return state().clipboard; }
bool &clipboard_holds_text() { return state().clipboard_has_text; }

}  // namespace headless

using namespace headless;

namespace {

long deliver(const Message &m)
{
    WindowObj *w = find(m.window);
    if (!w)
        return 0;
    if (w->dialog_proc)
        return w->dialog_proc(m.window, m.type, m.wparam, m.lparam);
    if (w->proc)
        return w->proc(m.window, m.type, m.wparam, m.lparam);
    return 0;
}

bool timer_message_pending(Window w, int id)
{
    for (const auto &m : state().queue)
        if (m.type == Msg::timer && m.window == w && int(m.wparam) == id)
            return true;
    return false;
}

// Timer messages are made when they are due, at most one pending per timer.
void post_due_timers()
{
    uint32_t now = get_tick_count();
    for (auto &t : state().timers)
        if (int32_t(now - t.due) >= 0) {
            if (!timer_message_pending(t.window, t.id))
                state().queue.push_back({t.window, Msg::timer, uintptr_t(t.id), 0});
            t.due = now + t.period;
        }
}

int ms_to_next_timer(int limit)
{
    uint32_t now = get_tick_count();
    int best = limit;
    for (const auto &t : state().timers) {
        int left = int32_t(t.due - now);
        if (left < 0)
            left = 0;
        if (best < 0 || left < best)
            best = left;
    }
    return best;
}

}  // namespace

Window create_main_window(const char *title, WindowProc proc, int x, int y, int width, int height)
{
    WindowObj obj;
    obj.proc = proc;
    obj.title = title ? title : "";
    obj.rect = {x, y, x + width, y + height};
    Window h = new_window(std::move(obj));
    if (proc(h, Msg::create, 0, 0) < 0) {
        state().windows.erase(h);
        return no_window;
    }
    return find(h) ? h : no_window;
}

void destroy_window(Window w)
{
    WindowObj *obj = find(w);
    if (!obj)
        return;
    deliver({w, Msg::destroy, 0, 0});
    for (auto &c : obj->controls)
        state().windows.erase(c.handle);
    std::erase_if(state().timers, [w](const Timer &t) { return t.window == w; });
    state().windows.erase(w);
}

Window get_owner(Window w)
{
    WindowObj *obj = find(w);
    return obj ? obj->owner : no_window;
}

long default_window_proc(Window w, Msg m, uintptr_t, intptr_t)
{
    if (m == Msg::close)
        destroy_window(w);
    if (m == Msg::query_end_session)
        return 1;
    return 0;
}

void show_window(Window w, Show how)
{
    WindowObj *obj = find(w);
    if (!obj)
        return;
    if (obj->control_of) {
        if (Control *c = find(obj->control_of)->control(obj->control_id))
            c->visible = how != Show::hide;
        return;
    }
    obj->visible = how != Show::hide;
    obj->iconic = how == Show::minimize;
    if (how == Show::maximize)
        obj->zoomed = true;
    if (how == Show::restore || how == Show::normal)
        obj->zoomed = false;
}

bool is_window_visible(Window w)
{
    WindowObj *obj = find(w);
    if (obj && obj->control_of) {
        Control *c = find(obj->control_of)->control(obj->control_id);
        return c && c->visible;
    }
    return obj && obj->visible && !obj->iconic;
}

bool is_iconic(Window w) { WindowObj *o = find(w); return o && o->iconic; }
bool is_zoomed(Window w) { WindowObj *o = find(w); return o && o->zoomed; }

void set_window_text(Window w, const char *text)
{
    WindowObj *obj = find(w);
    if (!obj)
        return;
    if (obj->control_of)
        set_dlg_item_text(obj->control_of, obj->control_id, text);
    else
        obj->title = text ? text : "";
}

std::string get_window_text(Window w)
{
    WindowObj *obj = find(w);
    if (!obj)
        return {};
    return obj->control_of ? dlg_item_text(obj->control_of, obj->control_id) : obj->title;
}

void move_window(Window w, int x, int y, int width, int height)
{
    if (WindowObj *obj = find(w))
        obj->rect = {x, y, x + width, y + height};
}

Rect window_rect(Window w) { WindowObj *o = find(w); return o ? o->rect : Rect{}; }

Rect client_rect(Window w)
{
    Rect r = window_rect(w);
    int width = r.width() - 2 * border_width() - vscroll_width();
    int height = r.height() - caption_height() - menu_height() - 2 * border_height();
    return {0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
}

void invalidate(Window w, const Rect *area, bool)
{
    state().paint_area = area ? *area : client_rect(w);
    for (const auto &m : state().queue)
        if (m.window == w && m.type == Msg::paint)
            return;
    state().queue.push_back({w, Msg::paint, 0, 0});
}

void update_window(Window w)
{
    for (auto it = state().queue.begin(); it != state().queue.end(); ++it)
        if (it->window == w && it->type == Msg::paint) {
            state().queue.erase(it);
            deliver({w, Msg::paint, 0, 0});
            return;
        }
}

Rect paint_area(Window) { return state().paint_area; }

Window active_window()
{
    Window last = no_window;
    for (const auto &[h, obj] : state().windows)
        if (!obj.control_of && obj.visible && !obj.ended)
            last = h;
    return last;
}

void flash_window(Window, bool) {}

Window focus_window() { return state().focus; }
void set_focus(Window w) { state().focus = w; }

void enable_window(Window w, bool on)
{
    WindowObj *obj = find(w);
    if (!obj)
        return;
    if (obj->control_of)
        enable_dlg_item(obj->control_of, obj->control_id, on);
    else
        obj->enabled = on;
}

bool is_window_enabled(Window w)
{
    WindowObj *obj = find(w);
    if (obj && obj->control_of)
        return headless::is_enabled(obj->control_of, obj->control_id);
    return obj && obj->enabled;
}

bool peek_message(Message &m)
{
    if (state().comm_service)
        state().comm_service();
    post_due_timers();
    if (state().queue.empty())
        return false;
    m = state().queue.front();
    state().queue.pop_front();
    return true;
}

bool get_message(Message &m)
{
    for (;;) {
        if (state().quit)
            return false;
        if (peek_message(m))
            return m.type != Msg::quit;
        // Nothing can ever arrive: end the loop instead of hanging a test.
        if (state().timers.empty() && state().comm_fd < 0)
            return false;
        wait_for_activity(-1);
    }
}

void translate_message(const Message &m)
{
    // Letters, digits and the few keys that have a character; enough for tests of the routing.
    if (m.type != Msg::key_down)
        return;
    int vk = int(m.wparam);
    int ch = -1;
    bool shift = key_down_now(0x10), ctrl = key_down_now(0x11);
    if (vk >= 'A' && vk <= 'Z')
        ch = ctrl ? vk - 'A' + 1 : shift ? vk : vk + 32;
    else if (vk >= '0' && vk <= '9' && !ctrl)
        ch = vk;
    else if (vk == 0x20 || vk == 0x0D || vk == 0x08 || vk == 0x09 || vk == 0x1B)
        ch = vk;
    if (ch >= 0)
        state().queue.push_front({m.window, Msg::character, uintptr_t(ch), m.lparam});
}

long dispatch_message(const Message &m) { return deliver(m); }

void post_message(Window w, Msg type, uintptr_t wparam, intptr_t lparam)
{
    state().queue.push_back({w, type, wparam, lparam});
}

long send_message(Window w, Msg type, uintptr_t wparam, intptr_t lparam)
{
    return deliver({w, type, wparam, lparam});
}

void post_quit_message(int exit_code)
{
    state().quit = true;
    state().quit_code = exit_code;
}

int quit_code() { return state().quit_code; }

void remove_timer_messages(Window w)
{
    std::erase_if(state().queue, [w](const Message &m) { return m.window == w && m.type == Msg::timer; });
}

void wait_for_activity(int ms)
{
    if (!state().queue.empty())
        return;
    int timeout = ms_to_next_timer(ms);
    struct pollfd p{state().comm_fd, short(POLLIN | (state().comm_want_write ? POLLOUT : 0)), 0};
    ::poll(&p, state().comm_fd >= 0 ? 1 : 0, timeout);
    if (state().comm_service)
        state().comm_service();
}

void watch_comm(int fd, bool want_write, void (*service)())
{
    state().comm_fd = fd;
    state().comm_want_write = fd >= 0 && want_write;
    state().comm_service = fd >= 0 ? service : nullptr;
}

bool set_timer(Window w, int id, unsigned period_ms)
{
    kill_timer(w, id);
    state().timers.push_back({w, id, period_ms, get_tick_count() + period_ms});
    return true;
}

void kill_timer(Window w, int id)
{
    std::erase_if(state().timers, [&](const Timer &t) { return t.window == w && t.id == id; });
}

int message_box(Window, const char *text, const char *title, unsigned style)
{
    int answer;
    unsigned buttons = style & 0x0F;
    if (!state().box_answers.empty()) {
        answer = state().box_answers.front();
        state().box_answers.pop_front();
    } else if (state().default_answer >= 0) {
        answer = state().default_answer;
    } else {
        answer = (buttons == mb_yes_no || buttons == mb_yes_no_cancel) ? id_yes
               : buttons == mb_retry_cancel ? id_retry : id_ok;
    }
    state().boxes.push_back({text ? text : "", title ? title : "", style, answer});
    return answer;
}

void message_beep(unsigned) { ++state().beeps; }

void enable_menu_item(int id, MenuState s) { state().menu[id].first = s; }
void check_menu_item(int id, bool checked) { state().menu[id].second = checked; }
MenuState menu_item_state(int id) { return state().menu[id].first; }
bool menu_item_checked(int id) { return state().menu[id].second; }

void create_caret(Window, int, int) {}
void destroy_caret() {}
void show_caret(Window) {}
void hide_caret(Window) {}
void set_caret_pos(int, int) {}

void set_scroll_range(Window, int min, int max) { state().scroll_min = min; state().scroll_max = max; }
void set_scroll_pos(Window, int pos) { state().scroll_pos = pos; }
int scroll_pos(Window) { return state().scroll_pos; }
void show_scroll_bar(Window, bool) {}

bool left_button_held() { return state().drag_next < state().drag.size(); }

void mouse_position(Window, int &x, int &y)
{
    auto &s = state();
    if (s.drag.empty()) {
        x = y = 0;
        return;
    }
    size_t i = s.drag_next < s.drag.size() ? s.drag_next++ : s.drag.size() - 1;
    x = s.drag[i].first;
    y = s.drag[i].second;
}

bool key_down_now(int vk) { return state().held[vk]; }
bool key_toggled(int vk) { return state().toggles[vk]; }
void set_key_toggle(int vk, bool on) { state().toggles[vk] = on; }

int screen_width() { return 1024; }
int screen_height() { return 768; }
int display_colours() { return 16; }
int caption_height() { return 20; }
int menu_height() { return 20; }
int border_width() { return 1; }
int border_height() { return 1; }
int vscroll_width() { return 16; }

unsigned get_version() { return 0x0003; }   // major 3, minor 0

int run_application(int argc, char **argv, int (*main_body)(int, char **))
{
    headless::reset();
    return main_body(argc, argv);
}
