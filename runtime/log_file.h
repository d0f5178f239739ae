// The log file: everything received, written unchanged while it is open. The script's capture
// uses the same file and flag.
#pragma once

#include <cstdint>
#include <cstdio>

extern bool log_file_open;

// Opens `path` for binary writing. A file it makes gets mode 0600. `fresh`: the file must not
// exist yet, so that a name that appeared meanwhile is never overwritten; otherwise a missing
// file is made and an existing one keeps what it holds and is written from its beginning.
// False when it cannot be opened.
bool log_open(const char *path, bool fresh);
void log_write(const uint8_t *bytes, int n);
void log_close();

// Makes `path`, which must not exist yet (not even as a link), for reading and writing by the
// user only; nullptr when it exists or cannot be made.
std::FILE *create_private(const char *path);
