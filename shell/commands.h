// The command table: a menu id is available when a row for it exists.
#pragma once

#include <span>
#include "platform/window.h"
#include "resources/ids.h"

struct CommandRow {
    MenuId id;
    void (*run)(Window w);
};

const CommandRow *find_command(int id);
bool command_available(int id);
// Commands of the other subsystems (setup, dialler, transfers, log, clipboard).
std::span<const CommandRow> subsystem_commands();
