// The one open serial port: open, close, poll, read, write, break, paced strings, carrier.
#pragma once

#include <cstdint>
#include "platform/window.h"
#include "serial/comm_driver.h"

extern int16_t comm_id;        // valid while a port is open
extern int16_t open_port;      // 0 none, 1 COM1, 2 COM2
extern Dcb port_dcb;           // the block last read from or written to the driver
extern ComStat port_stat;      // refreshed by every status query
extern bool xoff_sent;         // this side has sent XOFF and not yet XON

constexpr uint8_t XON = 0x11;
constexpr uint8_t XOFF = 0x13;

int OpenPort(Window owner);
void close_port();
// Tells the open line the emulation of the `terminal` setting (a telnet line answers TERMINAL-TYPE with it).
void port_terminal_type();
unsigned comm_pending();
int comm_read(uint8_t *buffer, int n);
// A large read for reception: on a fast line what the driver holds and then the device's bytes,
// with no status query first (that would read part of them into the queue, making two reads of
// the device a chunk); on a slow line comm_read.
int comm_read_chunk(uint8_t *buffer, int n);
int put_port(uint8_t byte);
int port_str(const char *text);
// Binary data of any length (protocol engines): like port_str, in pieces the transmit queue takes.
int port_write(const uint8_t *bytes, int n);
// The emulator's screen size, for lines that tell it to the far end (a pty, telnet): told to
// the open line at once and to every line opened later.
void port_screen_size(int rows, int columns);
unsigned comm_break();
// Raises RTS with hardware flow control, else releases a transmitter held by XOFF.
void resume_output();
int send_paced(const char *text);
bool carrier_detect();
// B-Plus mode: a host's packet follows its DLE 'B' at once, before the line is prepared for the
// transfer, so NULs stay in the input between transfers too (also across reopening the port).
void port_keep_nuls(bool keep);
bool port_nuls_kept();
