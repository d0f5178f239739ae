// kermit_transfer on the serial port: the line the engine reads and writes, and the services around it.
#include "transfer/kermit/kermit.h"

#include "platform/clock.h"
#include "serial/comm_driver.h"
#include "serial/port.h"
#include "shell/wait.h"
#include "transfer/kermit/session.h"

namespace kermit {

namespace {

// The serial port and the transfer services, as the engine sees them.
class PortLine : public Line {
public:
    void write(const uint8_t *bytes, int n) override { port_write(bytes, n); }
    int read(uint8_t *into, int n) override { return comm_read(into, n); }
    void pump() override { xfer_pump(); }
    void keep_alive() override { xfer_pump_busy(); }
    bool reliable() const override { return comm_is_network(comm_id); }
    int aborted() const override { return xfer_aborted; }
    uint32_t now_ms() const override { return get_tick_count(); }
    void flush_input() override { xfer_flush(); }
    void wait_quarters(int n) override { pump_wait(int16_t(n)); }
};

}  // namespace

}  // namespace kermit

int kermit_transfer(Window dialog, int command, const char *local, const char *remote, bool typed)
{
    kermit::PortLine line;
    return kermit::run_kermit(line, dialog, command, local, remote, typed);
}
