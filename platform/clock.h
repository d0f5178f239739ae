// Time: the millisecond tick count and the time of day.
#pragma once

#include <cstdint>

uint32_t get_tick_count();          // milliseconds, monotonic, wraps at 2^32

struct TimeOfDay { uint8_t hour, minute, second, hundredths; };
TimeOfDay time_of_day();            // local time
