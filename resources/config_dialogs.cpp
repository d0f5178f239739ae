// Dialog templates of the config subsystem.
#include "resources/templates.h"

std::span<const DialogTemplate> config_dialogs()
{
    return {};
}
