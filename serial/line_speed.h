// Line speeds in the 16-bit `baud` setting: speeds up to 32767 as they are, higher ones in hundreds, negated.
#pragma once

#include <cstdint>

constexpr long line_speed(int16_t stored) { return stored >= 0 ? long(stored) : -long(stored) * 100; }
constexpr int16_t stored_speed(long baud) { return baud <= 32767 ? int16_t(baud) : int16_t(-(baud / 100)); }

static_assert(line_speed(stored_speed(921600)) == 921600 && line_speed(stored_speed(9600)) == 9600);
