// The dialogs of the Setup menu: Terminal (310), Dialer (350), Numbers (380), Colors (360) and
// Function Keys (370). Each ends with 1 on "Ok" and 0 on "Cancel"; none writes a file.
#pragma once

#include "platform/dialog.h"

int CHGTERM(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam);
int CHGDIAL(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam);
int CHGPHON(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam);
int CHGCOLR(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam);
int CHGFUNC(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam);

