// CHGPHON: the Numbers dialog (380): the ten phone entries.
#include "config/settings.h"
#include "config/setup_dialogs.h"
#include "config/text_values.h"

namespace {

constexpr int first_edit = 3812;
constexpr size_t kept_chars = 19;

void init_dialog(Window dlg)
{
    // The entries after an empty one are never dialled or saved, so they are not shown.
    for (int i = 0; i < phone_count && settings.phone[i][0]; ++i)
        set_dlg_item_text(dlg, first_edit + i, settings.phone[i]);
}

void press_ok(Window dlg)
{
    for (int i = 0; i < phone_count; ++i)
        copy_text(settings.phone[i], dlg_item_text(dlg, first_edit + i), kept_chars);
    end_dialog(dlg, 1);
}

}  // namespace

int CHGPHON(Window dlg, Msg m, uintptr_t wparam, intptr_t)
{
    if (m == Msg::init_dialog) {
        init_dialog(dlg);
        return 1;
    }
    if (m != Msg::command)
        return 0;
    switch (int(wparam & 0xFFFF)) {
    case id_ok: press_ok(dlg); return 1;
    case id_cancel: end_dialog(dlg, 0); return 1;
    }
    return 0;
}
