// The transfer dialogs (templates 210-250), the file selection dialog (200) and the state the
// dialogs hand to the protocol engines.
#pragma once

#include <cstdint>
#include <string>
#include "platform/window.h"

// Dialog procedures: XMITFIL for sending (and B-Plus), RECVFIL for receiving, FILSEL for 200.
int XMITFIL(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam);
int RECVFIL(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam);
int FILSEL(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam);

extern std::string xfer_list;        // typed specification, or the path of a temporary list file
extern bool xfer_spec_typed;         // xfer_list holds a typed specification
extern std::string xfer_path;        // receive directory or file name; XMODEM send file
extern std::string download_dir;     // DOWNLOAD_DIR as read when a receive dialog opened
extern int16_t xfer_block_size;      // XMODEM/YMODEM send: 128 or 1024
extern bool kermit_binary;
extern bool xmodem_crc;
extern bool zmodem_text;

// Runs dialog 200 from an upload dialog, keeping the current directory; 1 when it wrote a list.
int run_file_selection(Window owner);

// End of a transfer that finished (result 1) or failed (0): beeps, the disconnect countdown,
// then "Ok!"/"Error!" and a wait for the user, or a box when the dialog was minimised away.
void xfer_end(int result, Window dlg, bool disconnect);

// The Start of one dialog; 1 the dialog ends, 0 it stays usable (internal to the dialogs).
int start_transfer(Window dlg);
