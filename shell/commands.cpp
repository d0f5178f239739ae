// The menu commands of the main window, one row per command id.
#include <span>

#include "platform/dialog.h"
#include "resources/ids.h"
#include "shell/app.h"
#include "shell/commands.h"

namespace {

void about(Window w) { dialog_box(dialog_about, w, ABOUT); }
void exit_program(Window w) { close_request(w, true); }

constexpr CommandRow base_rows[] = {
    {menu_exit, exit_program}, // Exit
    {menu_about, about},       // About WinORX...
};

}  // namespace

const CommandRow *find_command(int id)
{
    for (auto rows : {std::span<const CommandRow>(base_rows), subsystem_commands()})
        for (const auto &row : rows)
            if (row.id == id)
                return &row;
    return nullptr;
}

bool command_available(int id)
{
    return find_command(id) != nullptr;
}

void run_command(Window w, int id)
{
    if (const CommandRow *row = find_command(id))
        row->run(w);
}

namespace {
bool polling = true;   // the poll timer is set at start-up
}  // namespace

bool poll_running()
{
    return polling;
}

void poll_stop(Window w)
{
    polling = false;
    kill_timer(w, poll_timer);
    remove_timer_messages(w);           // a tick already queued must not run inside the operation
}

void poll_restart(Window w)
{
    polling = true;
    set_timer(w, poll_timer, poll_period_ms);
}
