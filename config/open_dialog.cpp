// LOADCFG, the "Open..." dialog: a directory list of *.VT files; the chosen one is loaded.
#include <cstdio>
#include <string>

#include "config/dialogs.h"
#include "config/load.h"
#include "config/text_values.h"
#include "serial/port.h"
#include "settings/settings.h"

namespace {

// Lets the user walk directories and pick a configuration file, then loads it and opens its port.
// LOADCFG fills the list and sends "Ok" or a double click to open_selection, which either relists
// a chosen directory or hands a file to load_file. The dialog ends with 1 after a load and with 0
// on cancel or when the file cannot be opened.
constexpr int id_path = 3401;
constexpr int id_list = 3402;
constexpr const char *pattern = "*.VT";

void list_files(Window dlg, const std::string &spec)
{
    dlg_dir_list(dlg, spec, id_list, id_path, dir_with_directories);
}

void enter_directory(Window dlg, const std::string &dir)
{
    std::string path = dlg_item_text(dlg, id_path, 1024);
    if (dir == "..") {
        path.erase(path.empty() ? 0 : path.rfind('/'));
    } else if (path.empty() || path.back() != '/') {
        path += '/' + dir;
    } else {
        path += dir;
    }
    list_files(dlg, path + "/" + pattern);
}

void load_file(Window dlg, const std::string &name)
{
    enable_dlg_item(dlg, id_ok, false);
    set_focus(dlg_item(dlg, id_cancel));
    std::FILE *file = std::fopen(name.c_str(), "rb");
    if (!file) {
        message_box(dlg, "Config File Not Opened!", nullptr, mb_icon_exclamation);
        end_dialog(dlg, 0);
        return;
    }
    // Reached only once the file is open, so a failed open leaves the settings as they were.
    // load_settings closes the file.
    copy_text(settings.config_file, name);
    load_settings(file);
    const Window main = get_owner(dlg);
    if (OpenPort(main)) {
        enable_port_items_after_open_dialog();
        set_window_title(main);
    }
    // Still 1 when OpenPort fails: the settings are loaded by then, only the menu items and the
    // title stay unchanged.
    end_dialog(dlg, 1);
}

void open_selection(Window dlg)
{
    std::string name;
    const bool directory = dlg_dir_select(dlg, name, id_list);
    if (name.empty())
        return;                     // nothing chosen yet
    if (directory)
        enter_directory(dlg, name);
    else
        load_file(dlg, name);
}

}  // namespace

int LOADCFG(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam)
{
    if (m == Msg::init_dialog) {
        list_files(dlg, pattern);
        return 1;
    }
    if (m != Msg::command)
        return 0;
    const int id = int(wparam);
    if (id == id_ok || (id == id_list && command_notify(lparam) == lbn_dbl_click))
        open_selection(dlg);
    else if (id == id_cancel)
        end_dialog(dlg, 0);
    return 1;
}
