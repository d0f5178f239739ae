// Enable, grey and check rules of the menu.
#include <initializer_list>

#include "platform/clipboard.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "shell/input.h"

namespace {

// Items nobody can carry out yet stay as the resource has them.
void enable_available(std::initializer_list<int> ids)
{
    for (int id : ids)
        if (command_available(id))
            enable_menu_item(id, MenuState::enabled);
}

void set_item(int id, bool enabled)
{
    enable_menu_item(id, enabled && command_available(id) ? MenuState::enabled : MenuState::greyed);
}

}  // namespace

void enable_port_items()
{
    enable_available({1010, 1070, 4000, 4010, 4020, 4030, 5000, 5010, 5015, 5016, 5020, 5030, 5040, 5050,
                      5060, 5070, 5080});
}

void enable_port_items_after_open_dialog()
{
    enable_available({1010, 1070, 4000, 4010, 4020, 5000, 5010, 5020, 5030, 5040, 5050, 5060, 5070});
}

void update_menu_on_open(Window)
{
    set_item(2000, selection_present());
    bool clip = clipboard_has_text();
    set_item(2010, clip);
    set_item(2020, clip);
    set_item(4010, settings.login[0] != 0);
    set_item(4030, settings.phone[0][0] && settings.phone[1][0]);
}
