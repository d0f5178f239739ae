// Ending the run: closing the window, Exit, and the desktop shutting down or logging out.
#include "serial/port.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "shell/connect_commands.h"
#include "shell/input.h"

bool connected()
{
    return open_port && settings.phone[0][0] && carrier_detect();
}

bool confirm_break()
{
    message_beep(mb_icon_question);
    return message_box(main_window, "OK to Break Connection?", "ORX", mb_yes_no | mb_icon_question) == id_yes;
}

namespace {
void drop_dtr_and_close()
{
    escape_comm_function(comm_id, CommFunction::clr_dtr);
    close_port();
}
}

void close_request(Window w, bool from_exit)
{
    if (!from_exit && screen_is_held())
        return;
    if (!open_port) {
        destroy_window(w);
        return;
    }
    bool carrier = carrier_detect();
    if (carrier && settings.phone[0][0]) {
        if (!from_exit)
            poll_stop(w);
        if (!confirm_break()) {
            if (!from_exit)
                poll_restart(w);
            return;
        }
    }
    if (settings.hangup == hangup_software && carrier && settings.phone[0][0])
        hangup_by_command();
    drop_dtr_and_close();
    destroy_window(w);
}

bool query_end_session(Window w)
{
    if (open_port && connected()) {
        poll_stop(w);
        if (!confirm_break()) {
            poll_restart(w);
            return false;
        }
    }
    if (open_port)
        drop_dtr_and_close();
    return true;
}

void end_session(Window)
{
    if (open_port)
        drop_dtr_and_close();
}
