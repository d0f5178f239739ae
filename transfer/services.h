// What every protocol engine uses: message pumping, the abort flag, the line state around
// a transfer and the progress controls of the transfer dialogs.
#pragma once

#include <cstdint>
#include "platform/window.h"
#include "transfer/protocol.h"

extern Protocol xfer_protocol;
extern int16_t xfer_receiving;    // 0 sending, 1 receiving
extern int16_t xfer_aborted;      // 0 go on, 1 user abort, -1 carrier lost
extern bool xfer_watch_carrier;   // carrier was present at the start; only then does its loss abort
extern Window modeless_dialog;    // the dialler or transfer dialog now shown


// Dispatches up to 20 pending messages, notices a lost carrier, and when nothing is going on
// waits briefly for the line or the window system instead of spinning.
void xfer_pump();
// The same without the wait, for an engine that is busy sending and has no time to sleep.
void xfer_pump_busy();
void xfer_flush();
bool xfer_line_prepare();
void xfer_line_restore();

// Progress display on dialog `dlg` (0: none), shown only while the dialog is visible.
void xfer_show_name(Window dlg, const char *name);
void xfer_show_count(Window dlg, long count);
void xfer_progress_start(Window dlg);
void xfer_progress(Window dlg, long bytes, long size);
void xfer_message(Window dlg, const char *text);
