// The communications driver: queues, line state and modem lines of the open device.
// Its operations mirror what the serial code expects of a comm driver; they sit on a CommDevice.
#pragma once

#include <cstdint>
#include "platform/comm.h"

// Device control block: the line settings and the driver's flow-control behaviour.
struct Dcb {
    long baud_rate = 2400;
    uint8_t byte_size = 8;
    uint8_t parity = 0;          // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t stop_bits = 0;       // 0 one, 1 one and a half, 2 two
    bool f_binary = true;
    bool f_parity = false;
    bool f_outx_cts_flow = false;  // sending waits for CTS
    bool f_outx_dsr_flow = false;
    bool f_dtr_disable = false;
    bool f_rts_disable = false;
    bool f_null = false;           // received NUL bytes are discarded
    bool f_ch_evt = false;
    bool f_dtr_flow = false;
    bool f_rts_flow = false;       // RTS follows the receive queue (XoffLim / XonLim)
    bool f_out_x = false;          // sending stops while the far end has sent XOFF
    bool f_in_x = false;           // the driver sends XOFF/XON itself
    uint8_t xon_char = 0x11;
    uint8_t xoff_char = 0x13;
    uint16_t xon_lim = 64;
    uint16_t xoff_lim = 512;
    uint16_t cts_timeout = 0;
};

struct ComStat {
    uint8_t status = 0;
    uint16_t in_queue = 0;       // bytes received and waiting
    uint16_t out_queue = 0;      // bytes queued for sending
};

// Error word bits
enum : int { ce_rx_over = 0x0001, ce_overrun = 0x0002, ce_rx_parity = 0x0004, ce_frame = 0x0008,
             ce_break = 0x0010, ce_tx_full = 0x0100, ce_io_error = 0x0400, ce_mode = 0x8000 };
// Status bits of ComStat
enum : uint8_t { cstf_cts_hold = 0x01, cstf_xoff_hold = 0x08 };
// Open errors (negative results of open_comm)
enum : int { ie_bad_id = -1, ie_open = -2, ie_nopen = -3, ie_memory = -4, ie_default = -5, ie_hardware = -10 };

enum class CommQueue { transmit = 0, receive = 1 };
enum class CommFunction { set_xoff = 1, set_xon, set_rts, clr_rts, set_dtr, clr_dtr, reset_dev };

int open_comm(const char *name, int rx_size, int tx_size);   // id >= 0, or a negative open error
int close_comm(int id);
int get_comm_state(int id, Dcb &dcb);                        // 0 success, negative failure
int set_comm_state(int id, const Dcb &dcb);                  // 0 success, negative failure
int build_comm_dcb(const char *text, Dcb &dcb);              // "COM1:2400,N,8,1"; 0 success
int get_comm_error(int id, ComStat *stat);                   // the error word (signed 16-bit); clears it
int read_comm(int id, uint8_t *into, int n);                 // negative: error after |n| bytes
int write_comm(int id, const uint8_t *bytes, int n);         // bytes taken into the transmit queue
int transmit_comm_char(int id, uint8_t c);                   // ahead of the queue; 0 success
int flush_comm(int id, CommQueue q);                         // 0 success
int escape_comm_function(int id, CommFunction f);            // 0 success
int set_comm_break(int id);
int clear_comm_break(int id);
int set_comm_terminal_type(int id, const char *name);       // "VT220"...; 0 success
const char *comm_open_reason();                              // why the last open_comm failed, or ""
bool comm_carrier(int id);                                   // DCD
bool comm_lost(int id);                                      // the device reported the line gone (hung up, closed)
bool comm_is_fast(int id);                                   // a pty, tcp, or a port above 9600 baud
bool comm_is_serial_port(int id);                            // a real serial line (not a pty or tcp)
bool comm_is_network(int id);                                // tcp: nothing is lost or damaged
int comm_poll_fd(int id);                                    // -1 none
int set_comm_window_size(int id, int rows, int columns);     // tells the far end the screen size; 0 success

// Moves bytes between the device and the queues; waits call it. Never blocks.
void comm_service();
// `notice` is called when comm_service queues input on a line whose queue was empty, so that its
// reader can take it at once instead of at its next poll; nullptr for none.
void comm_notify_input(void (*notice)());
// Waits up to `ms` for the device of `id` to take output or bring input, then services it.
void comm_wait(int id, int ms);
// True while the transmit queue of the open device holds bytes it could not yet pass on.
bool comm_output_waiting();
// Waits until the transmit queue of `id` is empty, servicing the device, for at most 10 s: a line
// that never drains (held by XOFF, a host that stopped reading) must not hold the program.
void comm_drain(int id);

// Tests and tools: make `device` the one that open_comm of `name` will use.
void comm_provide_device(const char *name, std::unique_ptr<CommDevice> device);
