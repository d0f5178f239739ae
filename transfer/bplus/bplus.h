// B-Plus as the rest of the program sees it: switching it on and off, the answers to the host's
// ENQ and ESC I, the host command started by DLE 'B', and the two engines of dialog 250.
#pragma once

#include "platform/dialog.h"
#include "platform/window.h"

struct InterfaceBlock;

// Menu item 5080 while the mode is off: 1 switched on, 0 failed (already reported).
// With no_window the window that has the focus owns the boxes.
int bp_activate(Window w);
// Menu item 5080 while the mode is on, and program end while it is on.
void bp_deactivate();
// True between a successful bp_activate and bp_deactivate.
bool bp_active();

// Reception in B-Plus mode, on an ENQ: resets the protocol and answers it.
void bp_enq_reply();
// The emulator, on ESC I while B-Plus is on: the identification reply (nothing while off).
void bp_ident_reply();

// Reception in B-Plus mode, after it consumed DLE 'B', with the poll timer stopped and the line
// prepared: negotiates, then runs dialog 250 for the host's one transfer request.
int bp_host_command(Window w, InterfaceBlock *ib);
// The interface block of the switched-on protocol (nullptr while off); for bp_host_command and
// the engine calls of dialog 250.
InterfaceBlock *bp_interface();

// Dialog 250 (XMITFIL), when it opens: hands its handle over for progress and messages.
void bp_set_transfer_dialog(Window dlg);
// Dialog 250, when it opens: the file name of the host's transfer request as it is stored,
// already reduced to its last path component (the directory is the dialog's).
const char *bp_announced_name();
// The procedure bp_host_command runs dialog 250 with; the transfer dialogs set it to XMITFIL.
extern DialogProc bp_dialog_proc;

// Dialog 250's Start, by xfer_receiving: 1 the file arrived / was acknowledged complete, else 0.
int bplus_recv(const char *path, InterfaceBlock *ib);
int bplus_send(const char *path, InterfaceBlock *ib);
