// CHGDIAL: the Dialer dialog (350): the modem's initialisation, dial method, limits and hang-up.
#include <algorithm>
#include <cstring>

#include "config/setup_dialogs.h"
#include "config/text_values.h"
#include "dialer/dialer.h"
#include "settings/settings.h"

namespace {

// Shows the modem settings and writes them back on "Ok". Edit fields are read only in press_ok,
// while the two radio pairs are held in pending_method and pending_hangup, which init_dialog sets
// afresh at each opening, so "Cancel" changes nothing.
constexpr int init_edit = 3503, tone = 3505, pulse = 3506, max_edit = 3508, wait_edit = 3510,
              prefix_edit = 3512, suffix_edit = 3514, software = 3516, hardware = 3517;

int16_t pending_method, pending_hangup;

void init_dialog(Window dlg)
{
    set_edit_limit(dlg, init_edit, 63);
    set_edit_limit(dlg, prefix_edit, 32);
    set_edit_limit(dlg, suffix_edit, 8);
    set_dlg_item_text(dlg, init_edit, settings.init);
    set_dlg_item_int(dlg, max_edit, settings.dialmax);
    set_dlg_item_int(dlg, wait_edit, settings.dialwait);
    set_dlg_item_text(dlg, prefix_edit, settings.dialprefix);
    set_dlg_item_text(dlg, suffix_edit, settings.dialsuffix);
    pending_method = settings.dialmethod == 1 ? 1 : 0;
    // Everything but hangup_software is shown as hardware.
    pending_hangup = settings.hangup == hangup_software ? 1 : 0;
    check_radio_button(dlg, tone, pulse, pending_method ? pulse : tone);
    check_radio_button(dlg, software, hardware, pending_hangup ? software : hardware);
}

// The number in an edit, at least `least` and within the 16 bits of the setting.
int16_t number_at_least(Window dlg, int id, long least)
{
    // The upper bound keeps the cast from wrapping: 70000 is stored as 32767.
    return int16_t(std::clamp(number_value(dlg_item_text(dlg, id)), least, 32767L));
}

void press_ok(Window dlg)
{
    char old_init[sizeof settings.init];
    // The old string is kept to be compared with the stored one, after copy_text has applied its
    // limit, so characters that are cut off do not count as a change.
    std::memcpy(old_init, settings.init, sizeof old_init);
    copy_text(settings.init, dlg_item_text(dlg, init_edit), 62);
    // A new string goes to the modem before the next dial.
    if (std::strcmp(old_init, settings.init) != 0)
        modem_initialized = false;
    // Zero becomes 1 here, whereas the "dialmax" key of a configuration file turns it into 5.
    settings.dialmax = number_at_least(dlg, max_edit, 1);
    settings.dialwait = number_at_least(dlg, wait_edit, 15);
    copy_text(settings.dialprefix, dlg_item_text(dlg, prefix_edit), 19);
    copy_text(settings.dialsuffix, dlg_item_text(dlg, suffix_edit), 7);
    settings.dialmethod = pending_method;
    settings.hangup = pending_hangup;
    end_dialog(dlg, 1);
}

}  // namespace

int CHGDIAL(Window dlg, Msg m, uintptr_t wparam, intptr_t)
{
    if (m == Msg::init_dialog) {
        init_dialog(dlg);
        return 1;
    }
    if (m != Msg::command)
        return 0;
    const int id = int(wparam & 0xFFFF);
    switch (id) {
    case id_ok: press_ok(dlg); return 1;
    case id_cancel: end_dialog(dlg, 0); return 1;
    case tone: case pulse:
        check_radio_button(dlg, tone, pulse, id);
        pending_method = id == pulse ? 1 : 0;
        return 1;
    case software: case hardware:
        check_radio_button(dlg, software, hardware, id);
        pending_hangup = id == software ? 1 : 0;
        return 1;
    }
    // Commands from the edit fields end up here and are reported as not handled; their text is
    // fetched when "Ok" is pressed.
    return 0;
}
