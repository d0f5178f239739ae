// ZMODEM transfers as the Zmodem Upload and Download dialogs start them.
#pragma once

#include <cstdint>

#include "platform/window.h"

// Sends the files `name` matches (wildcard = 1) or lists (a list file, wildcard = 0), as text
// with CR LF line ends when `text` is set. 1 sent, 0 failed or nothing matched, -1 aborted by the
// user or a lost carrier.
int16_t zput(Window dialog, const char *name, int wildcard, int text = 0);

// Receives a batch into `directory` (empty: the current directory), converting line ends when
// `text` is set. 1 the batch ended normally, 0 it failed, -1 aborted.
int16_t zrecv(Window dialog, const char *directory, int text);
