// The transfer line over the open port of the comm driver.
#include "transfer/comm_line.h"

#include "platform/clock.h"
#include "serial/comm_driver.h"
#include "serial/port.h"
#include "shell/wait.h"
#include "transfer/services.h"

namespace transfer {

void CommLine::write(const uint8_t *bytes, int n) { port_write(bytes, n); }
int CommLine::read(uint8_t *into, int n) { return comm_read(into, n); }
void CommLine::pump() { xfer_pump(); }
void CommLine::keep_alive() { xfer_pump_busy(); }
bool CommLine::reliable() const { return comm_is_network(comm_id); }
int CommLine::aborted() const { return xfer_aborted; }
uint32_t CommLine::now_ms() const { return get_tick_count(); }
void CommLine::flush_input() { xfer_flush(); }
void CommLine::wait_quarters(int n) { pump_wait(int16_t(n)); }
bool CommLine::write_taken(const uint8_t *bytes, int n) { return port_write(bytes, n) != 0; }
int CommLine::pending() const { return int(comm_pending()); }

}  // namespace transfer
