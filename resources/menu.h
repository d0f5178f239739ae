// The main window's menu: popups and items with their ids and resource states.
#pragma once

#include <span>
#include "resources/ids.h"

struct MenuItem {
    MenuId id;               // menu_separator: a line between items
    const char *text;
    bool greyed;             // state in the resource
    bool checked;
};

struct MenuPopup {
    const char *text;
    std::span<const MenuItem> items;
};

std::span<const MenuPopup> main_menu();
