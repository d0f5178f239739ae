// The control-sequence parser: bytes in, text runs, controls and complete sequences out.
#pragma once

#include <cstdint>

// Every received byte goes through here; returns n.
int emulator_feed(const uint8_t *bytes, int n);

// Splits the control sequence in escape_buffer into csi_params; returns its final byte,
// or -1 when it has too many parameters and is to be ignored.
int csi_parse();
// Parameter i read as a decimal number: its leading digits, 0 when there are none.
int param(int i);
// The same with a leading '?' read as '0', for the handlers that accept the DEC private marker.
int private_param(int i);
// The first character of parameter i ('?', '>', '!', a digit...), 0 for an empty one.
char param_lead(int i);

// Acts on the complete sequence in escape_buffer and ends it.
void escape_dispatch();
void end_sequence();
