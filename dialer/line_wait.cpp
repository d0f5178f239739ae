// Small waits on the line shared by the dialler and the hang-up.
#include "dialer/line_wait.h"

#include "runtime/wait.h"
#include "serial/port.h"

bool read_byte(uint8_t &c)
{
    return comm_read(&c, 1) == 1;
}

bool wait_byte(uint8_t &c, int quiet_steps)
{
    for (int step = 0; step < quiet_steps; ++step) {
        if (read_byte(c))
            return true;
        pump_wait(1);
    }
    return read_byte(c);
}

void discard_and_release()
{
    flush_comm(comm_id, CommQueue::receive);
    get_comm_error(comm_id, nullptr);
    escape_comm_function(comm_id, CommFunction::set_xon);
}
