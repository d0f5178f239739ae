// The modem dialler: number selection, the dialler dialog, result codes and the two hang-ups.
#pragma once

#include <string>
#include "platform/window.h"

extern bool modem_initialized;

int NUMSELECT(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam);   // dialog 420
int AUTODIAL(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam);    // dialog 410

void hangup_dtr();
void hangup_escape(Window main);

// The characters of a phone entry that are dialled: digits and "@!#,;ABCDSW" before the first ":".
std::string dialable_number(const std::string &entry, bool stop_at_colon = true);

// The connection a numeric result code reports: speed 0 means "not a connection".
struct ResultCode { int speed; bool reliable; };
ResultCode connect_result(int code, int current_baud);
