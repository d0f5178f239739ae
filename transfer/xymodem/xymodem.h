// XMODEM and YMODEM on the serial port (engine.h runs them over any line). Results: 1
// transferred, 0 failed (reason shown), -1 aborted by the user or by loss of carrier. `dialog` 0
// means no dialog (scripts, tools).
#pragma once

#include <cstdint>
#include "platform/window.h"

// flags: 4 selects CRC-16, anything else the checksum.
int16_t xmodem_recv(Window dialog, const char *path, int16_t flags);
// block_size: 128 or 1024.
int16_t xmodem_send(Window dialog, const char *path, int16_t block_size);
// name: a wildcard specification when spec_typed is 1, else the path of a list file.
int16_t ymodem_send(Window dialog, const char *name, int16_t spec_typed, int16_t block_size);
// streaming 1: YMODEM-G.
int16_t ymodem_recv(Window dialog, const char *download_dir, int16_t streaming);
