// Hanging the modem up: by dropping DTR, or by the "+++" escape and "ATH".
#include "dialer/dialer.h"
#include "dialer/line_wait.h"
#include "dialer/state.h"
#include "runtime/wait.h"
#include "serial/port.h"
#include "transfer/services.h"

void hangup_dtr()
{
    escape_comm_function(comm_id, CommFunction::clr_dtr);
    pump_wait(1);
    escape_comm_function(comm_id, CommFunction::set_dtr);
    resume_output();
    pump_wait(2);
    flush_comm(comm_id, CommQueue::receive);
}

namespace {

// Reads to the end of the modem's answer line; false when it stays quiet for `quiet_steps`.
bool read_to_cr(int quiet_steps)
{
    uint8_t c;
    while (wait_byte(c, quiet_steps))
        if (c == '\r')
            return true;
    return false;
}

}  // namespace

void hangup_escape(Window main)
{
    hide_caret(main);
    xfer_flush();
    // A modem takes "+++" as an escape only after a quiet line for its guard time (S12, 1 s).
    pump_wait(5);
    send_paced("+++");
    pump_wait(6);
    uint8_t c;
    bool answered = false;
    while (wait_byte(c, 12)) {
        answered = true;
        if (c == '\r')
            break;
    }
    if (answered) {
        send_paced("ATH^M");
        pump_wait(1);
        bool echoed = false, to_step5 = true;
        while (wait_byte(c, 8)) {
            if (c == 'A')
                echoed = true;
            if (c == '\r') {
                to_step5 = echoed;
                break;
            }
        }
        if (to_step5)
            read_to_cr(20);
    }
    show_caret(main);
}
