// The comm driver over a CommDevice: user-space queues, input filtering, flow control and modem lines.
#include "serial/comm_driver.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/window.h"

namespace {

constexpr int port_count = 2;
// How long closing a port may wait for queued output to leave.
constexpr int close_drain_ms = 1000;
// Reads from the device in one service; each read moves up to the queue's room.
constexpr int reads_per_service = 8;

struct OpenDevice {
    std::unique_ptr<CommDevice> device;
    Dcb dcb;
    size_t rx_size = 1024, tx_size = 256;
    std::vector<uint8_t> rx, tx;
    std::vector<uint8_t> urgent;      // transmit_comm_char bytes, sent before the queue
    int error = 0;
    bool lost = false;                // the device reported the line gone
    bool held = false;                // the far end sent XOFF (f_out_x), or SETXOFF
    bool rts_dropped = false;         // RTS lowered by f_rts_flow
    bool in_break = false;

    bool output_pending() const { return !urgent.empty() || (!tx.empty() && !held && !in_break); }
    // A fast line is read as far as the reader wants, not only as far as the queue holds.
    bool fast() const { return !device->is_serial_port() || dcb.baud_rate > 9600; }
};

std::array<std::unique_ptr<OpenDevice>, port_count> ports;
std::map<std::string, std::unique_ptr<CommDevice>> provided;
int watched_id = -1;
void (*input_notice)() = nullptr;

OpenDevice *port_of(int id) { return id >= 0 && id < port_count ? ports[id].get() : nullptr; }

void mark_lost(OpenDevice &d)
{
    d.lost = true;
    d.error |= ce_io_error;
    d.tx.clear();
    d.urgent.clear();
}

// The first of the bytes that filter_input takes out, or n; most reads have none.
size_t first_filtered(const OpenDevice &d, const uint8_t *bytes, size_t n)
{
    size_t first = n;
    auto look_for = [&](uint8_t c) {
        if (const void *found = std::memchr(bytes, c, first))
            first = size_t(static_cast<const uint8_t *>(found) - bytes);
    };
    if (d.dcb.f_out_x) {
        look_for(d.dcb.xon_char);
        look_for(d.dcb.xoff_char);
    }
    if (d.dcb.f_null)
        look_for(0);
    return first;
}

// Takes XON/XOFF out of the input while they steer our output, and NULs when asked; in place.
size_t filter_input(OpenDevice &d, uint8_t *bytes, size_t n)
{
    if (!d.dcb.f_out_x && !d.dcb.f_null)
        return n;
    size_t kept = first_filtered(d, bytes, n);
    for (size_t i = kept; i < n; ++i) {
        uint8_t c = bytes[i];
        if (d.dcb.f_out_x && (c == d.dcb.xon_char || c == d.dcb.xoff_char)) {
            d.held = c == d.dcb.xoff_char;
            continue;
        }
        if (d.dcb.f_null && c == 0)
            continue;
        bytes[kept++] = c;
    }
    return kept;
}

// Reads the device straight into `into`; the filtered count. Stops when the device has no more,
// which a read that does not fill its room already shows.
size_t read_device(OpenDevice &d, uint8_t *into, size_t room)
{
    size_t got = 0;
    for (int i = 0; i < reads_per_service && got < room && !d.lost; ++i) {
        const size_t asked = room - got;
        int n = d.device->read({into + got, asked});
        if (n < 0)
            mark_lost(d);
        if (n <= 0)
            break;
        got += filter_input(d, into + got, size_t(n));
        if (size_t(n) < asked)
            break;
    }
    return got;
}

void follow_rts_flow(OpenDevice &d)
{
    if (!d.dcb.f_rts_flow)
        return;
    if (!d.rts_dropped && d.rx.size() > d.dcb.xoff_lim) {
        d.device->set_rts(false);
        d.rts_dropped = true;
    } else if (d.rts_dropped && d.rx.size() < d.dcb.xon_lim) {
        d.device->set_rts(true);
        d.rts_dropped = false;
    }
}

void pull_input(OpenDevice &d)
{
    size_t old = d.rx.size();
    if (old < d.rx_size) {
        d.rx.resize(d.rx_size);
        d.rx.resize(old + read_device(d, d.rx.data() + old, d.rx_size - old));
    }
    follow_rts_flow(d);
}

// Passes what is queued to the device in one write; what the device does not take stays queued.
void send_from(OpenDevice &d, std::vector<uint8_t> &queue)
{
    if (queue.empty() || d.lost)
        return;
    int n = d.device->write(queue);
    if (n < 0)
        mark_lost(d);
    else
        queue.erase(queue.begin(), queue.begin() + n);
}

void push_output(OpenDevice &d)
{
    send_from(d, d.urgent);
    if (d.urgent.empty() && !d.held && !d.in_break)
        send_from(d, d.tx);
}

void service(OpenDevice &d)
{
    push_output(d);
    pull_input(d);
    push_output(d);     // input may have released an XOFF hold
}

// Waits of the window layer wake on the watched device when it brings input there is room for,
// or can take output that is waiting; never on a full queue nobody reads.
void update_watch()
{
    OpenDevice *d = port_of(watched_id);
    int fd = -1;
    bool want_write = false;
    if (d && !d->lost) {
        want_write = d->output_pending();
        if (d->rx.size() < d->rx_size || want_write)
            fd = d->device->poll_fd();
    }
    watch_comm(fd, want_write, comm_service);
}

std::string device_spec(int number)
{
    std::string var = "ORX_COM" + std::to_string(number);
    const char *value = std::getenv(var.c_str());
    if (value && *value)
        return value;
    return number == 1 ? "/dev/ttyS0" : "/dev/ttyS1";
}

// "COM1" or "COM2", any case, with an optional colon; 0 for anything else.
int port_number(const char *name)
{
    if (!name || std::strlen(name) < 4)
        return 0;
    for (int i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i])
            return 0;
    if ((name[3] != '1' && name[3] != '2') || (name[4] && std::strcmp(name + 4, ":") != 0))
        return 0;
    return name[3] - '0';
}

}  // namespace

void comm_provide_device(const char *name, std::unique_ptr<CommDevice> device)
{
    provided[name] = std::move(device);
}

int open_comm(const char *name, int rx_size, int tx_size)
{
    int number = port_number(name);
    if (number == 0)
        return ie_bad_id;
    int id = number - 1;
    if (ports[id])
        return ie_open;
    auto d = std::make_unique<OpenDevice>();
    char key[5] = {'C', 'O', 'M', char('0' + number), 0};
    if (auto it = provided.find(key); it != provided.end() && it->second) {
        d->device = std::move(it->second);
        provided.erase(it);
    } else {
        int error = 0;
        d->device = open_comm_device(device_spec(number), error);
        if (!d->device)
            return error < 0 ? error : ie_default;
    }
    d->rx_size = rx_size > 0 ? size_t(rx_size) : 1024;
    d->tx_size = tx_size > 0 ? size_t(tx_size) : 256;
    d->rx.reserve(d->rx_size);
    d->tx.reserve(d->tx_size);
    ports[id] = std::move(d);
    watched_id = id;
    update_watch();
    return id;
}

int close_comm(int id)
{
    OpenDevice *d = port_of(id);
    if (!d)
        return -1;
    uint32_t start = get_tick_count();
    while (d->output_pending() && !d->lost) {
        int32_t left = int32_t(close_drain_ms - (get_tick_count() - start));
        if (left <= 0)
            break;
        wait_comm_device(d->device->poll_fd(), false, true, left);
        push_output(*d);
    }
    ports[id].reset();
    if (watched_id == id) {
        watched_id = -1;
        for (int other = 0; other < port_count; ++other)
            if (ports[other])
                watched_id = other;
    }
    update_watch();
    return 0;
}

int get_comm_state(int id, Dcb &dcb)
{
    OpenDevice *d = port_of(id);
    if (!d)
        return -1;
    dcb = d->dcb;
    return 0;
}

int set_comm_state(int id, const Dcb &dcb)
{
    OpenDevice *d = port_of(id);
    if (!d)
        return -1;
    LineSettings line{dcb.baud_rate, dcb.byte_size, dcb.parity, dcb.stop_bits, dcb.f_outx_cts_flow, dcb.f_out_x};
    if (!d->device->configure(line)) {
        d->error |= ce_mode;
        return -1;
    }
    Dcb old = d->dcb;
    d->dcb = dcb;
    // Modem lines change only when the block asks for a change: a pty hangs up when DTR drops.
    if (dcb.f_dtr_disable != old.f_dtr_disable)
        d->device->set_dtr(!dcb.f_dtr_disable);
    if (dcb.f_rts_disable != old.f_rts_disable && !dcb.f_outx_cts_flow)
        d->device->set_rts(!dcb.f_rts_disable);
    if (!dcb.f_out_x)
        d->held = false;
    if (!dcb.f_rts_flow && d->rts_dropped) {
        d->device->set_rts(true);
        d->rts_dropped = false;
    }
    service(*d);
    update_watch();
    return 0;
}

int get_comm_error(int id, ComStat *stat)
{
    OpenDevice *d = port_of(id);
    if (!d)
        return -1;
    service(*d);
    update_watch();
    if (stat) {
        stat->status = uint8_t(d->held ? cstf_xoff_hold : 0);
        stat->in_queue = uint16_t(std::min<size_t>(d->rx.size(), 0xFFFF));
        stat->out_queue = uint16_t(d->tx.size() + d->urgent.size());
    }
    int error = d->error;
    d->error = 0;
    return int(int16_t(uint16_t(error)));
}

int read_comm(int id, uint8_t *into, int n)
{
    OpenDevice *d = port_of(id);
    if (!d || n < 0)
        return -1;
    bool was_lost = d->lost;
    const bool fast = d->fast();
    if (!fast)
        pull_input(*d);
    size_t got = std::min(d->rx.size(), size_t(n));
    std::copy_n(d->rx.begin(), got, into);
    d->rx.erase(d->rx.begin(), d->rx.begin() + got);
    if (fast) {
        // Straight from the device into the reader's buffer; the next status query or service
        // refills the queue, so a request the queue met costs no read of the device.
        if (got < size_t(n))
            got += read_device(*d, into + got, size_t(n) - got);
        follow_rts_flow(*d);
    } else {
        pull_input(*d);     // refill the queue and let RTS follow it
    }
    update_watch();
    return d->lost && !was_lost ? -int(got) : int(got);
}

int write_comm(int id, const uint8_t *bytes, int n)
{
    OpenDevice *d = port_of(id);
    if (!d || n < 0)
        return -1;
    if (d->lost) {
        d->error |= ce_io_error;
        return 0;
    }
    size_t taken = 0;
    // With nothing queued ahead, the bytes go straight to the device in one write.
    if (d->tx.empty() && d->urgent.empty() && !d->held && !d->in_break && n > 0) {
        int w = d->device->write({bytes, size_t(n)});
        if (w < 0) {
            mark_lost(*d);
            update_watch();
            return 0;
        }
        taken = size_t(w);
    }
    size_t queued = std::min(d->tx_size - std::min(d->tx_size, d->tx.size()), size_t(n) - taken);
    d->tx.insert(d->tx.end(), bytes + taken, bytes + taken + queued);
    taken += queued;
    if (taken < size_t(n))
        d->error |= ce_tx_full;
    update_watch();
    return int(taken);
}

int transmit_comm_char(int id, uint8_t c)
{
    OpenDevice *d = port_of(id);
    if (!d)
        return -1;
    d->urgent.push_back(c);
    push_output(*d);
    update_watch();
    return 0;
}

int flush_comm(int id, CommQueue q)
{
    OpenDevice *d = port_of(id);
    if (!d)
        return -1;
    if (q == CommQueue::transmit) {
        d->tx.clear();
    } else {
        d->rx.clear();
        d->device->discard_input();
        follow_rts_flow(*d);
    }
    update_watch();
    return 0;
}

int escape_comm_function(int id, CommFunction f)
{
    OpenDevice *d = port_of(id);
    if (!d)
        return -1;
    switch (f) {
    case CommFunction::set_xoff: d->held = true; break;
    case CommFunction::set_xon: d->held = false; break;
    case CommFunction::set_rts: d->device->set_rts(true); d->rts_dropped = false; break;
    case CommFunction::clr_rts: d->device->set_rts(false); d->rts_dropped = false; break;
    case CommFunction::set_dtr: d->device->set_dtr(true); break;
    case CommFunction::clr_dtr: d->device->set_dtr(false); break;
    case CommFunction::reset_dev: break;
    default: return -1;
    }
    push_output(*d);
    update_watch();
    return 0;
}

int set_comm_break(int id)
{
    OpenDevice *d = port_of(id);
    if (!d)
        return -1;
    d->in_break = true;      // transmission waits while the line is held in break
    d->device->set_break(true);
    update_watch();
    return 0;
}

int clear_comm_break(int id)
{
    OpenDevice *d = port_of(id);
    if (!d)
        return -1;
    d->device->set_break(false);
    d->in_break = false;
    push_output(*d);
    update_watch();
    return 0;
}

int set_comm_terminal_type(int id, const char *name)
{
    OpenDevice *d = port_of(id);
    if (!d)
        return -1;
    d->device->set_terminal_type(name);
    return 0;
}

const char *comm_open_reason() { return comm_open_failure().c_str(); }

bool comm_carrier(int id)
{
    OpenDevice *d = port_of(id);
    return d && !d->lost && d->device->carrier();
}

bool comm_lost(int id)
{
    OpenDevice *d = port_of(id);
    return d && d->lost;
}

bool comm_is_fast(int id)
{
    OpenDevice *d = port_of(id);
    return d && d->fast();
}

bool comm_is_serial_port(int id)
{
    OpenDevice *d = port_of(id);
    return d && d->device->is_serial_port();
}

int set_comm_window_size(int id, int rows, int columns)
{
    OpenDevice *d = port_of(id);
    if (!d)
        return -1;
    d->device->set_window_size(rows, columns);
    return 0;
}

bool comm_is_network(int id)
{
    OpenDevice *d = port_of(id);
    return d && d->device->is_network();
}

int comm_poll_fd(int id)
{
    OpenDevice *d = port_of(id);
    return d && !d->lost ? d->device->poll_fd() : -1;
}

void comm_service()
{
    bool arrived = false;
    for (auto &d : ports) {
        if (!d)
            continue;
        bool was_empty = d->rx.empty();
        service(*d);
        arrived = arrived || (was_empty && !d->rx.empty());
    }
    update_watch();
    if (arrived && input_notice)
        input_notice();
}

void comm_notify_input(void (*notice)())
{
    input_notice = notice;
}

void comm_wait(int id, int ms)
{
    OpenDevice *d = port_of(id);
    if (!d) {
        wait_comm_device(-1, false, false, ms);
        return;
    }
    bool want_read = d->rx.size() < d->rx_size;
    bool want_write = d->output_pending();
    int fd = d->lost ? -1 : d->device->poll_fd();
    // A device without a descriptor (the loopback line) cannot wake the wait: look again soon.
    wait_comm_device(fd, want_read, want_write, fd < 0 ? std::min(ms, 10) : ms);
    service(*d);
    update_watch();
}

void comm_drain(int id)
{
    constexpr uint32_t limit_ms = 10000;
    ComStat stat;
    const uint32_t start = get_tick_count();
    for (;;) {
        get_comm_error(id, &stat);
        if (stat.out_queue == 0 || get_tick_count() - start >= limit_ms)
            return;
        comm_wait(id, 10);
    }
}

bool comm_output_waiting()
{
    for (auto &d : ports)
        if (d && !d->lost && (!d->tx.empty() || !d->urgent.empty()))
            return true;
    return false;
}
