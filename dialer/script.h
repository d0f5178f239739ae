// The script language: one command per line, labels, waits for the host's text, transfers.
#pragma once

#include "platform/window.h"

// Runs a script file to its end (`file` null or empty: the `login` setting). Returns when the
// script ends; the caller stops the poll timer around it.
void run_script(Window main, const char *file);
