// Non-blocking reads and writes on a descriptor in the CommDevice convention.
#pragma once

#include <cstdint>
#include <span>

// Bytes read now; 0 when nothing is there; -1 when the line is gone (end of file or an error).
int read_available(int fd, std::span<uint8_t> into);
// Bytes the descriptor took now (maybe fewer, maybe 0); -1 when the line is gone.
// A socket is written with send() so that a vanished peer cannot raise SIGPIPE.
int write_available(int fd, std::span<const uint8_t> bytes, bool socket = false);
