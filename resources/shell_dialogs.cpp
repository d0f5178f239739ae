// Dialog templates of the shell subsystem.
#include "resources/templates.h"

std::span<const DialogTemplate> shell_dialogs()
{
    return {};
}
