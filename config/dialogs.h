// The Open (340) and Save as (330) dialogs of configuration files.
#pragma once

#include <string>
#include "platform/dialog.h"

int LOADCFG(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam);
int MAKECFG(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam);

// The name "Save as..." stores under: the extension after the first "." of the file's own name
// becomes "VT" (or ".VT" is added) and that name is upper-cased; the directory part is kept.
// The base is shortened when the result would not fit `config_file`.
std::string config_file_name_for_saving(const std::string &typed);

// Provided by the shell: enables the menu items that need an open port, after a load opened it.
void enable_port_items_after_open_dialog();
