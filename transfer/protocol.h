// The protocol of the transfer under way; the numbers are those the command table and scripts use.
#pragma once

#include <cstdint>

enum class Protocol : int16_t { kermit = 0, xmodem = 1, ymodem = 2, zmodem = 3, kermit_get = 4, bplus = 8 };
