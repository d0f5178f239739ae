// The default drawing seam, which draws nothing, and the shell's hooks.
#include "terminal/display.h"

namespace {
TerminalDisplay no_display;
TerminalDisplay *current = &no_display;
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
