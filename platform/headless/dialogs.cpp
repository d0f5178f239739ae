// Headless dialogs: controls from the templates kept in memory, scripted by tests.
#include <algorithm>

#include "platform/common/dirlist.h"
#include "platform/headless/state.h"

using namespace headless;

namespace {

Control *control(Window dlg, int id)
{
    WindowObj *obj = find(dlg);
    return obj ? obj->control(id) : nullptr;
}

Window open_dialog(int template_id, Window owner, DialogProc proc)
{
    const DialogTemplate *t = find_dialog_template(template_id);
    if (!t)
        return no_window;
    WindowObj obj;
    obj.dialog_proc = proc;
    obj.owner = owner;
    obj.template_id = template_id;
    obj.title = t->caption ? t->caption : "";
    obj.visible = true;
    obj.rect = {0, 0, t->width * 2, t->height * 2};
    Window dlg = new_window(std::move(obj));
    std::vector<Control> controls;
    for (const auto &ct : t->controls) {
        Control c;
        c.id = ct.id;
        c.kind = ct.kind;
        c.text = ct.text ? ct.text : "";
        c.enabled = !ct.disabled;
        c.is_default = ct.kind == Ctl::default_button;
        c.rect = {ct.x * 2, ct.y * 2, (ct.x + ct.width) * 2, (ct.y + ct.height) * 2};
        WindowObj item;
        item.control_of = dlg;
        item.control_id = ct.id;
        c.handle = new_window(std::move(item));
        controls.push_back(std::move(c));
    }
    find(dlg)->controls = std::move(controls);
    state().dialogs_opened.push_back(template_id);
    proc(dlg, Msg::init_dialog, 0, 0);
    return dlg;
}

void close_dialog(Window dlg)
{
    WindowObj *obj = find(dlg);
    if (!obj)
        return;
    for (auto &c : obj->controls)
        state().windows.erase(c.handle);
    std::erase_if(state().queue, [dlg](const Message &m) { return m.window == dlg; });
    state().windows.erase(dlg);
}

bool script_for(int template_id, std::function<void(Window)> &script)
{
    auto it = state().dialog_scripts.find(template_id);
    if (it == state().dialog_scripts.end())
        return false;
    script = std::move(it->second);
    state().dialog_scripts.erase(it);
    return true;
}

}  // namespace

namespace headless {

void on_dialog(int template_id, std::function<void(Window dlg)> script)
{
    state().dialog_scripts[template_id] = std::move(script);
}

void press(Window dlg, int control_id)
{
    send_message(dlg, Msg::command, uintptr_t(control_id), command_lparam(bn_clicked));
}

void type_text(Window dlg, int control_id, const std::string &text)
{
    set_dlg_item_text(dlg, control_id, text.c_str());
    send_message(dlg, Msg::command, uintptr_t(control_id), command_lparam(en_change));
}

void select_item(Window dlg, int list_id, int index, bool double_click)
{
    lb_select(dlg, list_id, index);
    send_message(dlg, Msg::command, uintptr_t(list_id), command_lparam(lbn_sel_change));
    if (double_click)
        send_message(dlg, Msg::command, uintptr_t(list_id), command_lparam(lbn_dbl_click));
}

bool is_enabled(Window dlg, int control_id) { Control *c = control(dlg, control_id); return c && c->enabled; }
bool is_shown(Window dlg, int control_id) { Control *c = control(dlg, control_id); return c && c->visible; }
std::vector<int> dialogs_opened() { return state().dialogs_opened; }

void notify_text(Window dlg, int id, const std::string &text)
{
    if (state().text_hook)
        state().text_hook(dlg, id, text);
}

}  // namespace headless

int dialog_box(int template_id, Window owner, DialogProc proc)
{
    Window dlg = open_dialog(template_id, owner, proc);
    if (!dlg)
        return -1;
    std::function<void(Window)> script;
    bool scripted = script_for(template_id, script);
    if (scripted && find(dlg) && !find(dlg)->ended)
        script(dlg);
    else if (!scripted)
        press(dlg, id_cancel);
    bool cancelled = !scripted;
    while (find(dlg) && !find(dlg)->ended) {
        Message m;
        if (peek_message(m)) {
            dispatch_message(m);
        } else if (!state().timers.empty() || state().comm_fd >= 0) {
            wait_for_activity(50);
        } else if (!cancelled) {
            cancelled = true;           // nothing left that could end it: cancel, as a user would
            press(dlg, id_cancel);
        } else {
            end_dialog(dlg, -1);
        }
    }
    int result = find(dlg) ? find(dlg)->result : -1;
    close_dialog(dlg);
    return result;
}

Window create_dialog(int template_id, Window owner, DialogProc proc)
{
    Window dlg = open_dialog(template_id, owner, proc);
    std::function<void(Window)> script;
    if (dlg && script_for(template_id, script))
        script(dlg);
    return dlg;
}

void end_dialog(Window dlg, int result)
{
    if (WindowObj *obj = find(dlg)) {
        obj->ended = true;
        obj->result = result;
        obj->visible = false;
    }
}

int dialog_template_of(Window dlg) { WindowObj *o = find(dlg); return o ? o->template_id : 0; }

Window dlg_item(Window dlg, int id) { Control *c = control(dlg, id); return c ? c->handle : no_window; }

void set_dlg_item_text(Window dlg, int id, const char *text)
{
    Control *c = control(dlg, id);
    if (!c)
        return;
    c->text = text ? text : "";
    if (c->limit > 0 && int(c->text.size()) > c->limit)
        c->text.resize(size_t(c->limit));
    notify_text(dlg, id, c->text);
}

std::string dlg_item_text(Window dlg, int id, int max_chars)
{
    Control *c = control(dlg, id);
    if (!c)
        return {};
    return c->text.substr(0, size_t(std::max(0, max_chars)));
}

void set_dlg_item_int(Window dlg, int id, long value) { set_dlg_item_text(dlg, id, std::to_string(value).c_str()); }
void check_dlg_button(Window dlg, int id, bool checked) { if (Control *c = control(dlg, id)) c->checked = checked; }
bool is_dlg_button_checked(Window dlg, int id) { Control *c = control(dlg, id); return c && c->checked; }

void check_radio_button(Window dlg, int first_id, int last_id, int checked_id)
{
    for (int id = first_id; id <= last_id; ++id)
        check_dlg_button(dlg, id, id == checked_id);
}

void enable_dlg_item(Window dlg, int id, bool on) { if (Control *c = control(dlg, id)) c->enabled = on; }
void show_dlg_item(Window dlg, int id, bool visible) { if (Control *c = control(dlg, id)) c->visible = visible; }
void set_default_button(Window dlg, int id, bool is_default) { if (Control *c = control(dlg, id)) c->is_default = is_default; }
void set_edit_limit(Window dlg, int id, int max_chars) { if (Control *c = control(dlg, id)) c->limit = max_chars; }

Rect control_rect(Window dlg, int id)
{
    Control *c = control(dlg, id);
    return c ? Rect{0, 0, c->rect.width(), c->rect.height()} : Rect{};
}

void fill_control(Window dlg, int id, int width_px, bool black)
{
    Control *c = control(dlg, id);
    if (!c)
        return;
    int w = width_px < 0 ? c->rect.width() : std::min(width_px, c->rect.width());
    c->filled_px = black ? w : 0;
}

void lb_reset(Window dlg, int id) { if (Control *c = control(dlg, id)) { c->items.clear(); c->selection = -1; } }

int lb_add(Window dlg, int id, const std::string &text)
{
    Control *c = control(dlg, id);
    if (!c)
        return -1;
    c->items.push_back(text);
    return int(c->items.size()) - 1;
}

void lb_delete(Window dlg, int id, int index)
{
    Control *c = control(dlg, id);
    if (!c || index < 0 || index >= int(c->items.size()))
        return;
    c->items.erase(c->items.begin() + index);
    if (c->selection >= int(c->items.size()))
        c->selection = int(c->items.size()) - 1;
}

int lb_count(Window dlg, int id) { Control *c = control(dlg, id); return c ? int(c->items.size()) : 0; }
int lb_selection(Window dlg, int id) { Control *c = control(dlg, id); return c ? c->selection : -1; }

void lb_select(Window dlg, int id, int index)
{
    if (Control *c = control(dlg, id))
        c->selection = (index >= 0 && index < int(c->items.size())) ? index : -1;
}

std::string lb_text(Window dlg, int id, int index)
{
    Control *c = control(dlg, id);
    if (!c || index < 0 || index >= int(c->items.size()))
        return {};
    return c->items[size_t(index)];
}

bool dlg_dir_list(Window dlg, const std::string &spec, int list_id, int path_id, unsigned attrs)
{
    DirListing listing;
    if (!list_directory(spec, (attrs & dir_with_directories) != 0, listing))
        return false;
    lb_reset(dlg, list_id);
    for (const auto &entry : listing.entries)
        lb_add(dlg, list_id, entry);
    if (path_id)
        set_dlg_item_text(dlg, path_id, listing.directory.c_str());
    return true;
}

bool dlg_dir_select(Window dlg, std::string &name, int list_id)
{
    return select_dir_entry(lb_text(dlg, list_id, lb_selection(dlg, list_id)), name);
}
