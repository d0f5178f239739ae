// The Serial Port dialog (320): port, data bits, stop bits, parity, flow control and speed.
#pragma once

#include "platform/dialog.h"

int CHGCOMM(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam);

// Provided by the shell: the menu items an open port enables.
void enable_port_items();
