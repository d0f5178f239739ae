// The default seams, which draw and send nothing, and the shell's hooks.
#include "terminal/display.h"
#include "terminal/host.h"

namespace {
TerminalDisplay no_display;
TerminalDisplay *current = &no_display;
TerminalHost no_host;
TerminalHost *current_host = &no_host;
}  // namespace

TerminalHooks terminal_hooks;

TerminalDisplay &terminal_display()
{
    return *current;
}

void set_terminal_display(TerminalDisplay *display)
{
    current = display ? display : &no_display;
}

TerminalHost &terminal_host()
{
    return *current_host;
}

void set_terminal_host(TerminalHost *host)
{
    current_host = host ? host : &no_host;
}
