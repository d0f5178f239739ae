// Looks a template up among the subsystems' tables.
#include "resources/templates.h"

#include <vector>

namespace {
// Finds a template by id in a linear search where registered tables come before the built-in ones,
// so a registered template hides a built-in one with the same id.
std::vector<std::span<const DialogTemplate>> &extras()
{
    static std::vector<std::span<const DialogTemplate>> e;
    return e;
}
}

void add_dialog_templates(std::span<const DialogTemplate> extra)
{
    // Only the span is stored, so the caller's table must outlive every later lookup.
    extras().push_back(extra);
}

const DialogTemplate *find_dialog_template(int id)
{
    for (auto group : extras())
        for (const auto &t : group)
            if (t.id == id)
                return &t;
    for (auto group : {shell_dialogs(), config_dialogs(), serial_dialogs(), dialer_dialogs(), transfer_dialogs(),
                       setup_dialogs()})
        for (const auto &t : group)
            if (t.id == id)
                return &t;
    return nullptr;
}
