// Looks a template up among the subsystems' tables.
#include "resources/templates.h"

const DialogTemplate *find_dialog_template(int id)
{
    for (auto group : {shell_dialogs(), config_dialogs(), serial_dialogs(), dialer_dialogs(), transfer_dialogs()})
        for (const auto &t : group)
            if (t.id == id)
                return &t;
    return nullptr;
}
