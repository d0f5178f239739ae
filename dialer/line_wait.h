// Small waits on the line shared by the dialler and the hang-up.
#pragma once

#include <cstdint>

// Reads one received byte; false when none has arrived.
bool read_byte(uint8_t &c);
// Waits in steps of 250 ms for a byte; false after `quiet_steps` steps without one.
bool wait_byte(uint8_t &c, int quiet_steps);
// Discards the receive queue, clears the error state and releases a held transmitter.
void discard_and_release();
