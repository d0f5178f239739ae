// Dialogs built from the templates in resources/: modal and modeless runs, controls by id,
// list boxes and directory lists.
#pragma once

#include <string>
#include "platform/window.h"

using DialogProc = int (*)(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam);

// Notification codes carried in the high 16 bits of lparam of Msg::command from a control.
enum : unsigned { bn_clicked = 0, lbn_sel_change = 1, lbn_dbl_click = 2, en_change = 0x300 };
inline intptr_t command_lparam(unsigned notify) { return intptr_t(notify) << 16; }
inline unsigned command_notify(intptr_t lparam) { return unsigned(lparam >> 16) & 0xFFFF; }

int dialog_box(int template_id, Window owner, DialogProc proc);     // modal; returns the end_dialog result
Window create_dialog(int template_id, Window owner, DialogProc proc); // modeless
void end_dialog(Window dlg, int result);
int dialog_template_of(Window dlg);

Window dlg_item(Window dlg, int id);                 // the control as a window (for focus, enabling, showing)
void set_dlg_item_text(Window dlg, int id, const char *text);
std::string dlg_item_text(Window dlg, int id, int max_chars = 255);
void set_dlg_item_int(Window dlg, int id, long value);
void check_dlg_button(Window dlg, int id, bool checked);
bool is_dlg_button_checked(Window dlg, int id);
void check_radio_button(Window dlg, int first_id, int last_id, int checked_id);
void enable_dlg_item(Window dlg, int id, bool on);
void show_dlg_item(Window dlg, int id, bool visible);
void set_default_button(Window dlg, int id, bool is_default);
void set_edit_limit(Window dlg, int id, int max_chars);

// The progress bar: a blank rectangle control filled from its left edge.
Rect control_rect(Window dlg, int id);                           // client coordinates of the control itself
void fill_control(Window dlg, int id, int width_px, bool black); // width_px < 0: the whole control

// List boxes
void lb_reset(Window dlg, int id);
int lb_add(Window dlg, int id, const std::string &text);         // appended; returns its index
void lb_delete(Window dlg, int id, int index);
int lb_count(Window dlg, int id);
int lb_selection(Window dlg, int id);                            // -1 none
void lb_select(Window dlg, int id, int index);
std::string lb_text(Window dlg, int id, int index);

// Directory lists: files matching `spec` (a pattern with an optional directory part), the
// subdirectories as "[name]" and the parent as "[..]". The current directory becomes the
// pattern's directory; its path is written into `path_id` (0: none).
enum : unsigned { dir_files = 0, dir_with_directories = 0x10 };
bool dlg_dir_list(Window dlg, const std::string &spec, int list_id, int path_id, unsigned attrs);
// The selected entry's name; true when it is a directory (the brackets are removed).
bool dlg_dir_select(Window dlg, std::string &name, int list_id);
