// VT52 mode: the escape sequences of the DEC VT52.
#pragma once

// Acts on the complete VT52 sequence in escape_buffer and ends it.
void vt52_dispatch();
