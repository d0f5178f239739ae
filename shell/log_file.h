// The log file: everything received, written unchanged while it is open. The script's capture
// uses the same file and flag.
#pragma once

#include <cstdint>

extern bool log_file_open;

// Opens `path` for binary writing, created with mode 0600 when missing; `truncate` false keeps
// what it holds and writes from its beginning. False when it cannot be opened.
bool log_open(const char *path, bool truncate);
void log_write(const uint8_t *bytes, int n);
void log_close();
