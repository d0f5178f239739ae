// End-of-transfer handling: beeps, the disconnect countdown and the wait for "Ok!"/"Error!".
#include <cstdio>

#include "dialer/dialer.h"
#include "dialer/state.h"
#include "platform/dialog.h"
#include "runtime/wait.h"
#include "settings/settings.h"
#include "transfer/dialog_ids.h"
#include "transfer/dialogs.h"
#include "transfer/services.h"

namespace {

// Counts ten seconds down on the message line in quarter seconds; false when the user aborted.
bool disconnect_countdown(Window dlg)
{
    xfer_aborted = 0;
    for (int n = 40; n > 0 && !xfer_aborted; --n) {
        if (n % 4 == 0) {
            char text[40];
            std::snprintf(text, sizeof text, "%d Second(s) till Disconnect", n / 4);
            set_dlg_item_text(dlg, id_message, text);
        }
        pump_wait(1);
    }
    set_dlg_item_text(dlg, id_message, "");
    return !xfer_aborted;
}

}  // namespace

void xfer_end(int result, Window dlg, bool disconnect)
{
    message_beep();
    pump_wait(2);
    message_beep();
    if (result == 1 && disconnect && disconnect_countdown(dlg)) {
        if (settings.hangup == hangup_software)
            hangup_escape(get_owner(dlg));
        else
            hangup_dtr();
        modem_connected = false;
    }
    if (!is_window_visible(dlg)) {
        if (result == 1)
            message_box(get_owner(dlg), "File Transfer Complete", "ORX", mb_ok | mb_icon_information);
        else
            message_box(get_owner(dlg), "File Transfer Failed!", "ORX", mb_ok | mb_icon_exclamation);
        return;
    }
    set_dlg_item_text(dlg, 2, result ? "Ok!" : "Error!");
    enable_dlg_item(dlg, 1, false);
    enable_dlg_item(dlg, 2, true);
    xfer_aborted = 0;
    // The button press sets xfer_aborted through the dialog procedure.
    while (!xfer_aborted) {
        Message m;
        if (peek_message(m))
            dispatch_message(m);
        else
            wait_for_activity(250);
    }
}
