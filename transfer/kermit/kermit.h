// The Kermit engine: send, receive, get from a server and finish a server.
#pragma once

#include "platform/window.h"

// Low four bits of the command: 1 send text, 2 receive text, 3 send binary, 4 receive binary,
// 5 get text, 6 get binary, 7 finish; a non-zero upper byte asks for a finish after success.
enum : int { kermit_send_text = 1, kermit_receive_text = 2, kermit_send_binary = 3, kermit_receive_binary = 4,
             kermit_get_text = 5, kermit_get_binary = 6, kermit_finish = 7, kermit_then_finish = 256 };

// The sliding window offered to the far end, 1 (stop-and-wait) to 31; the far end may take less.
extern int kermit_window;

// `local`: the receive directory (receive, get; may be empty or null); `remote`: the file
// specification (send) or the remote file name (get); `typed`: the specification has wildcards
// rather than naming a temporary list file. Returns 1 success, 0 failure, -1 aborted.
int kermit_transfer(Window dialog, int command, const char *local, const char *remote, bool typed);
