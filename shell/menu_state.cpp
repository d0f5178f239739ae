// Enable, grey and check rules of the menu.
#include <initializer_list>

#include "platform/clipboard.h"
#include "resources/ids.h"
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
    enable_available({menu_save_as, menu_log_file, menu_dial, menu_login, menu_hangup, menu_number,
                      menu_kermit_send, menu_kermit_receive, menu_kermit_get, menu_kermit_finish,
                      menu_xmodem_send, menu_xmodem_receive, menu_ymodem_send, menu_ymodem_receive,
                      menu_zmodem_send, menu_zmodem_receive, menu_bplus});
}

void enable_port_items_after_open_dialog()
{
    enable_available({menu_save_as, menu_log_file, menu_dial, menu_login, menu_hangup,
                      menu_kermit_send, menu_kermit_receive, menu_xmodem_send, menu_xmodem_receive,
                      menu_ymodem_send, menu_ymodem_receive, menu_zmodem_send, menu_zmodem_receive});
}

void update_menu_on_open(Window)
{
    set_item(menu_copy, selection_present());
    bool clip = clipboard_has_text();
    set_item(menu_paste, clip);
    set_item(menu_clear, clip);
    set_item(menu_login, settings.login[0] != 0);
    set_item(menu_number, settings.phone[0][0] && settings.phone[1][0]);
}
