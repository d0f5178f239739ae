// The commands that dial, log in and hang up, and the automatic dial at start.
#include "dialer/dialer.h"
#include "dialer/script.h"
#include "dialer/state.h"
#include "platform/dialog.h"
#include "resources/ids.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "shell/connect_commands.h"
#include "transfer/services.h"

namespace {

// The dialler dialog with the poll timer already stopped, then the login script after a connection.
void dial_and_log_in(Window w)
{
    dial_aborted = false;
    int result = dialog_box(dialog_dialer, w, AUTODIAL);
    modeless_dialog = no_window;
    if (result == 1 && modem_connected && settings.login[0])
        run_script(w, settings.login);
}

}  // namespace

void dial_command(Window w)
{
    poll_stop(w);
    dial_and_log_in(w);
    poll_restart(w);
}

void login_command(Window w)
{
    if (!settings.login[0])
        return;
    poll_stop(w);
    run_script(w, settings.login);
    poll_restart(w);
}

void hangup_command(Window w)
{
    if (settings.hangup == hangup_software) {
        poll_stop(w);
        hangup_escape(w);
        poll_restart(w);
    } else {
        hangup_dtr();
    }
    modem_connected = false;
}

void number_command(Window w)
{
    if (dialog_box(dialog_phone_numbers, w, NUMSELECT) == 1)
        dial_command(w);
}

void run_script_from_key(const char *file)
{
    poll_stop(main_window);
    run_script(main_window, file);
    poll_restart(main_window);
}

void hangup_by_command()
{
    hangup_escape(main_window);
}
