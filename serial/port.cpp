// The one open serial port: opening it from the settings, polling with software flow control,
// reading, writing with bounded waits, break, paced caret-notation strings and carrier.
#include "serial/port.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "runtime/wait.h"
#include "serial/line_speed.h"
#include "settings/settings.h"

int16_t comm_id = -1;
int16_t open_port = 0;
Dcb port_dcb;
ComStat port_stat;
bool xoff_sent = false;

namespace {

bool nuls_are_data = false;             // port_keep_nuls

constexpr int rx_queue_size = 1024;
constexpr int tx_queue_size = 256;
constexpr unsigned xoff_mark = 512;       // XOFF when more bytes than this wait
constexpr unsigned xon_mark = 64;         // XON when fewer than this wait
constexpr uint32_t put_port_wait_ms = 1000;
constexpr uint32_t port_str_wait_ms = 5000;
constexpr uint32_t pace_ms = 50;
constexpr size_t port_str_buffer = 100;   // longer texts go in pieces of this size

void driver_message(Window owner, unsigned icon, const char *format, int value, const char *text = nullptr)
{
    char message[96];
    if (text)
        std::snprintf(message, sizeof message, format, value, text);
    else
        std::snprintf(message, sizeof message, format, value);
    message_box(owner, message, nullptr, mb_ok | icon);
}

// The driver's code, and on a second line what the connection said when there is more to say.
void open_failed(Window owner, int id, const char *name)
{
    char message[160];
    int n = std::snprintf(message, sizeof message, "OpenComm error: %d (OpenPort %s)", id, name);
    if (const char *reason = comm_open_reason(); *reason && n > 0 && size_t(n) < sizeof message)
        std::snprintf(message + n, sizeof message - size_t(n), "\n%s", reason);
    message_box(owner, message, nullptr, mb_ok | mb_icon_stop);
}

void transmit_buffer_full()
{
    message_box(active_window(), "Transmit Buffer Full!", "ORX", mb_ok | mb_icon_exclamation);
}

// Waits, without dispatching messages, until `n` more bytes fit into the transmit queue.
bool wait_for_room(unsigned n, uint32_t limit_ms)
{
    uint32_t start = get_tick_count();
    for (;;) {
        get_comm_error(comm_id, &port_stat);
        if (port_stat.out_queue + n <= unsigned(tx_queue_size))
            return true;
        int32_t left = int32_t(limit_ms - (get_tick_count() - start));
        if (left <= 0)
            return false;
        comm_wait(comm_id, left);
    }
}

struct ScreenSize { int rows = 24, columns = 80; };
ScreenSize screen_size;

void fail_port_setup()
{
    close_comm(comm_id);
    open_port = 0;
}

void fill_dcb(Dcb &dcb)
{
    dcb.baud_rate = line_speed(settings.baud);
    dcb.byte_size = uint8_t(settings.bits);
    dcb.parity = uint8_t(settings.parity);
    dcb.stop_bits = uint8_t(settings.stop);
    dcb.f_binary = true;
    dcb.f_parity = false;
    dcb.f_outx_dsr_flow = false;
    dcb.f_dtr_disable = false;
    dcb.f_null = !nuls_are_data;
    dcb.f_ch_evt = false;
    dcb.f_dtr_flow = false;
    dcb.f_in_x = false;                  // comm_pending sends XON/XOFF itself
    dcb.xon_char = XON;
    dcb.xoff_char = XOFF;
    dcb.xon_lim = xon_mark;
    dcb.xoff_lim = xoff_mark;
    bool hardware = settings.flow == flow_rts_cts;
    dcb.cts_timeout = hardware ? 5000 : 0;
    dcb.f_outx_cts_flow = hardware;
    dcb.f_rts_flow = hardware;
    dcb.f_rts_disable = !hardware;
    dcb.f_out_x = settings.flow == flow_xon_xoff;
}

// read_comm, with a line lost on the way cleared from the driver's error word.
int read_and_clear(uint8_t *buffer, int n)
{
    int got = read_comm(comm_id, buffer, n);
    if (got < 0) {
        get_comm_error(comm_id, nullptr);
        got = -got;
    }
    return got;
}

}  // namespace

int OpenPort(Window owner)
{
    if (settings.port != 1 && settings.port != 2)
        settings.port = 1;
    if (open_port > 0) {
        flush_comm(comm_id, CommQueue::receive);
        if (open_port != settings.port)
            close_port();
    }
    if (open_port == 0) {
        char name[12];
        std::snprintf(name, sizeof name, "COM%d", settings.port);
        int id = open_comm(name, rx_queue_size, tx_queue_size);
        if (id < 0) {
            open_failed(owner, id, name);
            return 0;
        }
        comm_id = int16_t(id);
        port_terminal_type();
    }
    if (get_comm_state(comm_id, port_dcb) != 0) {
        int error = get_comm_error(comm_id, &port_stat);
        if (error < 0) {
            driver_message(owner, mb_icon_stop, "GetCommState Error: %d (OpenPort)", error);
            fail_port_setup();
            return 0;
        }
    }
    fill_dcb(port_dcb);
    if (set_comm_state(comm_id, port_dcb) != 0) {
        int error = get_comm_error(comm_id, nullptr);
        if (error != 0) {
            driver_message(owner, mb_icon_stop, "SetCommState Error: %d (OpenPort)", error);
            fail_port_setup();
            return 0;
        }
    }
    if (flush_comm(comm_id, CommQueue::transmit) != 0)
        driver_message(owner, mb_icon_exclamation, "FlushComm Error: %d (OpenPort)", get_comm_error(comm_id, nullptr));
    if (escape_comm_function(comm_id, CommFunction::set_xon) != 0)
        driver_message(owner, mb_icon_exclamation, "EscapeCommFunction Error: %d (OpenPort)",
                       get_comm_error(comm_id, nullptr));
    open_port = settings.port;
    set_comm_window_size(comm_id, screen_size.rows, screen_size.columns);
    return 1;
}

void close_port()
{
    if (open_port > 0) {
        close_comm(comm_id);
        open_port = 0;
    }
}

void port_terminal_type()
{
    constexpr const char *names[] = {"VT220", "VT100", "VT52"};     // by `terminal`: 0 VT200, 1 VT100, 2 VT52
    if (comm_id >= 0)
        set_comm_terminal_type(comm_id, names[settings.terminal == 1 ? 1 : settings.terminal == 2 ? 2 : 0]);
}

unsigned comm_pending()
{
    get_comm_error(comm_id, &port_stat);
    unsigned waiting = port_stat.in_queue;
    // Only a serial line is held back with XOFF: on a pty or TCP line the bytes would reach the
    // host's programs as typed Ctrl-S/Ctrl-Q, and the driver's full queue, no longer read,
    // already holds the sender back through the kernel or TCP.
    if (settings.flow == flow_xon_xoff && comm_is_serial_port(comm_id)) {
        if (waiting > xoff_mark && !xoff_sent) {
            transmit_comm_char(comm_id, XOFF);
            xoff_sent = true;
        } else if (waiting < xon_mark && xoff_sent) {
            transmit_comm_char(comm_id, XON);
            xoff_sent = false;
        }
    }
    return waiting;
}

int comm_read(uint8_t *buffer, int n)
{
    if (comm_pending() == 0)
        return 0;
    return read_and_clear(buffer, n);
}

int comm_read_chunk(uint8_t *buffer, int n)
{
    if (!open_port || !comm_is_fast(comm_id))
        return comm_read(buffer, n);
    return read_and_clear(buffer, n);
}

int put_port(uint8_t byte)
{
    if (!wait_for_room(1, put_port_wait_ms)) {
        transmit_buffer_full();
        return 0;
    }
    if (write_comm(comm_id, &byte, 1) != 1) {
        driver_message(active_window(), mb_icon_exclamation, "WriteComm error: %d (put_port)",
                       get_comm_error(comm_id, nullptr));
        return 0;
    }
    return 1;
}

int port_str(const char *text)
{
    // Texts longer than the buffer (user-defined keys can be) go in consecutive pieces.
    size_t length = std::strlen(text);
    for (size_t done = 0; done < length;) {
        uint8_t buffer[port_str_buffer];
        size_t n = std::min(length - done, port_str_buffer);
        std::memcpy(buffer, text + done, n);
        if (!wait_for_room(unsigned(n), port_str_wait_ms)) {
            transmit_buffer_full();
            return 0;
        }
        if (write_comm(comm_id, buffer, int(n)) != int(n)) {
            driver_message(active_window(), mb_icon_exclamation, "WriteComm error: %d (port_str)",
                           get_comm_error(comm_id, nullptr));
            return 0;
        }
        done += n;
    }
    return 1;
}

int port_write(const uint8_t *bytes, int n)
{
    // The bytes are offered first and the queue is looked at only when it took none: a status
    // query per packet would cost the engines a pass over the device each.
    for (int done = 0; done < n;) {
        int taken = write_comm(comm_id, bytes + done, n - done);
        if (taken > 0) {
            done += taken;
            continue;
        }
        int error = get_comm_error(comm_id, &port_stat);
        if (taken < 0 || !(error & ce_tx_full) || (error & ce_io_error)) {
            driver_message(active_window(), mb_icon_exclamation, "WriteComm error: %d (port_write)", error);
            return 0;
        }
        if (!wait_for_room(1, port_str_wait_ms)) {
            transmit_buffer_full();
            return 0;
        }
    }
    return 1;
}

void resume_output()
{
    escape_comm_function(comm_id, settings.flow == flow_rts_cts ? CommFunction::set_rts : CommFunction::set_xon);
}

unsigned comm_break()
{
    set_comm_break(comm_id);
    pump_wait(1);
    clear_comm_break(comm_id);
    return unsigned(get_comm_error(comm_id, nullptr));
}

int send_paced(const char *text)
{
    for (size_t i = 0; text[i];) {
        if (text[i] == '^') {
            char c = text[i + 1];
            if (!c)
                break;
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
            if (c >= 0x40 && c <= 0x5F && !put_port(uint8_t(c & 0x1F)))
                return 0;
            i += 2;
        } else {
            if (!put_port(uint8_t(text[i])))
                return 0;
            ++i;
        }
        uint32_t start = get_tick_count();
        for (int32_t left = pace_ms; left > 0; left = int32_t(pace_ms - (get_tick_count() - start)))
            comm_wait(comm_id, left);
    }
    return 1;
}

void port_screen_size(int rows, int columns)
{
    screen_size = {rows, columns};
    if (open_port > 0)
        set_comm_window_size(comm_id, rows, columns);
}

bool carrier_detect()
{
    return comm_carrier(open_port == 2 ? 1 : 0);
}

void port_keep_nuls(bool keep)
{
    nuls_are_data = keep;
    if (open_port && get_comm_state(comm_id, port_dcb) == 0) {
        port_dcb.f_null = !keep;
        set_comm_state(comm_id, port_dcb);
    }
}

bool port_nuls_kept() { return nuls_are_data; }
