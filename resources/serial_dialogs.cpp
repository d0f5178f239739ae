// Dialog templates of the serial subsystem.
#include "resources/templates.h"

std::span<const DialogTemplate> serial_dialogs()
{
    return {};
}
