// Waiting while the window stays alive, and the clock of the transfer dialogs.
#pragma once

#include <cstdint>
#include "platform/clock.h"
#include "platform/window.h"

// Waits n quarter seconds, dispatching every message that arrives meanwhile.
void pump_wait(int16_t n);

void clock_start();
int clock_tick();                 // 1 when a new second has begun since the last call
void show_elapsed(Window dlg, int control);   // "%02d:%02d:%02d" into that control of dlg
long elapsed_seconds(const TimeOfDay &start, const TimeOfDay &now);   // across midnight too
