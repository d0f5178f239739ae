// Dialog templates of the transfer subsystem.
#include "resources/templates.h"

std::span<const DialogTemplate> transfer_dialogs()
{
    return {};
}
