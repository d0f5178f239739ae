// Dialog templates of the dialer subsystem.
#include "resources/templates.h"

std::span<const DialogTemplate> dialer_dialogs()
{
    return {};
}
