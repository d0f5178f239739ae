// The transfer line over the open port of the comm driver.
#include "transfer/comm_line.h"

#include "platform/clock.h"
#include "runtime/wait.h"
#include "serial/comm_driver.h"
#include "serial/line_speed.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "transfer/services.h"

namespace transfer {

// Once the carrier is gone nothing reaches the far end; writing on would raise one error box per
// write for the engine's closing packets.
void CommLine::write(const uint8_t *bytes, int n) { write_failed_ = xfer_aborted >= 0 && !port_write(bytes, n); }
int CommLine::read(uint8_t *into, int n) { return comm_read(into, n); }
void CommLine::pump() { xfer_pump(); }
void CommLine::keep_alive() { xfer_pump_busy(); }
bool CommLine::reliable() const { return comm_is_network(comm_id); }
int CommLine::aborted() const { return xfer_aborted; }
uint32_t CommLine::now_ms() const { return get_tick_count(); }
void CommLine::flush_input() { xfer_flush(); }
void CommLine::wait_quarters(int n) { pump_wait(int16_t(n)); }
void CommLine::send_break() { comm_break(); }
int CommLine::pending() const { return int(comm_pending()); }
bool CommLine::hung_up() const { return comm_lost(comm_id); }

long CommLine::capacity() const
{
    return comm_is_serial_port(comm_id) ? line_speed(settings.baud) : unpaced_line_bps;
}

void CommLine::set_transfer_state(bool on)
{
    if (!on && !saved_)
        return;
    if (on && !saved_) {
        get_comm_state(comm_id, port_dcb);
        saved_state_ = {port_dcb.byte_size, port_dcb.parity, port_dcb.stop_bits,
                        settings.bits, settings.parity, settings.stop};
        saved_ = true;
    }
    flush_comm(comm_id, CommQueue::receive);
    comm_drain(comm_id);

    get_comm_state(comm_id, port_dcb);
    if (on) {
        port_dcb.byte_size = 8;
        port_dcb.parity = 0;
        port_dcb.stop_bits = 0;
        port_dcb.f_out_x = false;
        port_dcb.f_in_x = false;
        port_dcb.f_null = false;
        settings.bits = 8;
        settings.parity = parity_none;
        settings.stop = 0;
    } else {
        port_dcb.byte_size = saved_state_.byte_size;
        port_dcb.parity = saved_state_.parity;
        port_dcb.stop_bits = saved_state_.stop_bits;
        port_dcb.f_null = true;
        port_dcb.f_out_x = settings.flow == flow_xon_xoff;
        settings.bits = saved_state_.bits;
        settings.parity = saved_state_.parity_setting;
        settings.stop = saved_state_.stop_setting;
        saved_ = false;
    }
    set_comm_state(comm_id, port_dcb);
}

}  // namespace transfer
