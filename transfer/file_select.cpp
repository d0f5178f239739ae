// The file selection dialog (200): browse directories, collect files, write them to a list file.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "platform/dialog.h"
#include "resources/ids.h"
#include "transfer/dialogs.h"

namespace fs = std::filesystem;

namespace {

enum : int { id_go = 1, id_cancel_button = 2, id_path = 2001, id_mask = 2003, id_files = 2004, id_add = 2005,
             id_view = 2006, id_chosen = 2007 };

// The shown path with a separator, unless it is the root.
std::string path_prefix(Window dlg)
{
    std::string path = dlg_item_text(dlg, id_path);
    return path.ends_with('/') ? path : path + "/";
}

void fill_files(Window dlg, const std::string &pattern)
{
    dlg_dir_list(dlg, pattern, id_files, id_path, dir_with_directories);
    enable_dlg_item(dlg, id_add, false);
    enable_dlg_item(dlg, id_view, false);
}

std::string mask(Window dlg) { return dlg_item_text(dlg, id_mask, 10); }

void selection_changed(Window dlg)
{
    std::string name;
    const bool directory = dlg_dir_select(dlg, name, id_files);
    enable_dlg_item(dlg, id_view, directory);
    set_default_button(dlg, id_view, directory);
    enable_dlg_item(dlg, id_add, !directory);
    set_default_button(dlg, id_add, !directory);
}

void add_selected(Window dlg)
{
    const int index = lb_selection(dlg, id_files);
    std::string name;
    if (index < 0 || dlg_dir_select(dlg, name, id_files))
        return;
    if (name.ends_with('.'))
        name.pop_back();
    lb_add(dlg, id_chosen, path_prefix(dlg) + name);
    lb_delete(dlg, id_files, index);
    if (lb_count(dlg, id_files) == 0)
        enable_dlg_item(dlg, id_add, false);
    enable_dlg_item(dlg, id_go, true);
    set_focus(dlg_item(dlg, id_files));
}

void view_selected(Window dlg)
{
    std::string name;
    if (lb_selection(dlg, id_files) < 0 || !dlg_dir_select(dlg, name, id_files))
        return;
    std::string pattern;
    if (name == "..") {
        std::string path = dlg_item_text(dlg, id_path);
        pattern = path.substr(0, path.rfind('/') + 1);
    } else {
        pattern = path_prefix(dlg) + name + "/";
    }
    fill_files(dlg, pattern + mask(dlg));
}

// A fresh, unique list file in the temporary directory, created here so no other can take it.
std::FILE *create_list_file(std::string &path)
{
    std::random_device random;
    std::error_code ec;
    const fs::path dir = fs::temp_directory_path(ec);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char leaf[32];
        std::snprintf(leaf, sizeof leaf, "FL%04X.TMP", random() & 0xFFFF);
        path = (dir / leaf).string();
        if (std::FILE *f = std::fopen(path.c_str(), "wx"))
            return f;
    }
    return nullptr;
}

int write_list(Window dlg)
{
    if (!xfer_spec_typed && !xfer_list.empty())
        std::remove(xfer_list.c_str());
    std::FILE *f = create_list_file(xfer_list);
    if (!f) {
        xfer_list.clear();
        message_box(dlg, "Unable to Open Tempfile!", "ORX", mb_ok | mb_icon_exclamation);
        return 0;
    }
    for (int i = 0, n = lb_count(dlg, id_chosen); i < n; ++i) {
        std::fprintf(f, "%s\n", lb_text(dlg, id_chosen, i).c_str());
        std::fflush(f);
    }
    std::fclose(f);
    return 1;
}

bool in_mask_field(Window dlg) { return focus_window() == dlg_item(dlg, id_mask); }

}  // namespace

int FILSEL(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam)
{
    if (m == Msg::init_dialog) {
        set_edit_limit(dlg, id_mask, 12);
        set_dlg_item_text(dlg, id_mask, "*.*");
        fill_files(dlg, "*.*");
        lb_reset(dlg, id_chosen);
        enable_dlg_item(dlg, id_go, false);
        set_focus(dlg_item(dlg, id_files));
        return 1;
    }
    if (m != Msg::command)
        return 0;
    const unsigned notify = command_notify(lparam);
    switch (int(wparam & 0xFFFF)) {
    case id_files:
        if (notify == lbn_sel_change)
            selection_changed(dlg);
        else if (notify == lbn_dbl_click) {
            std::string name;
            if (dlg_dir_select(dlg, name, id_files))
                view_selected(dlg);
            else
                add_selected(dlg);
        }
        return 1;
    case id_chosen:
        if (notify == lbn_dbl_click && lb_selection(dlg, id_chosen) >= 0)
            lb_delete(dlg, id_chosen, lb_selection(dlg, id_chosen));
        return 1;
    case id_add:
        add_selected(dlg);
        return 1;
    case id_view:
        view_selected(dlg);
        return 1;
    case id_go:
        if (in_mask_field(dlg))
            fill_files(dlg, path_prefix(dlg) + mask(dlg));
        else
            end_dialog(dlg, write_list(dlg));
        return 1;
    case id_cancel_button:
        if (in_mask_field(dlg))
            fill_files(dlg, path_prefix(dlg) + mask(dlg));
        else
            end_dialog(dlg, 0);
        return 1;
    default:
        return 0;
    }
}

int run_file_selection(Window owner)
{
    std::error_code ec;
    const fs::path before = fs::current_path(ec);
    const int result = dialog_box(dialog_file_select, owner, FILSEL);
    fs::current_path(before, ec);
    return result == 1 ? 1 : 0;
}
