// CHGPHON (dialog 380, the ten phone entries) and CHGFUNC (dialog 370, the strings of F1 to F12):
// rows of text fields over an array of setting texts.
#include "config/setup_dialogs.h"
#include "config/text_values.h"
#include "settings/settings.h"

namespace {

constexpr size_t kept_chars = 19;

// Ok stores every field, Cancel keeps the settings; `stop_at_empty` shows nothing after the
// first empty entry.
template <size_t Count, size_t Width>
int text_list_dialog(Window dlg, Msg m, uintptr_t wparam, char (&texts)[Count][Width], int first_edit,
                     bool stop_at_empty)
{
    if (m == Msg::init_dialog) {
        for (size_t i = 0; i < Count && !(stop_at_empty && !texts[i][0]); ++i)
            set_dlg_item_text(dlg, first_edit + int(i), texts[i]);
        return 1;
    }
    if (m != Msg::command)
        return 0;
    switch (int(wparam & 0xFFFF)) {
    case id_ok:
        for (size_t i = 0; i < Count; ++i)
            copy_text(texts[i], dlg_item_text(dlg, first_edit + int(i)), kept_chars);
        end_dialog(dlg, 1);
        return 1;
    case id_cancel:
        end_dialog(dlg, 0);
        return 1;
    }
    return 0;
}

}  // namespace

int CHGPHON(Window dlg, Msg m, uintptr_t wparam, intptr_t)
{
    // The entries after an empty one are never dialled or saved, so they are not shown.
    return text_list_dialog(dlg, m, wparam, settings.phone, 3812, true);
}

int CHGFUNC(Window dlg, Msg m, uintptr_t wparam, intptr_t)
{
    return text_list_dialog(dlg, m, wparam, settings.fkey, 3713, false);
}
