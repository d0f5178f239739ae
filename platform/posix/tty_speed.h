// Line speeds: the termios table, and the kernel's arbitrary-rate interface for the rest.
#pragma once

// Sets input and output speed of the tty `fd` to `baud`; false when the kernel refuses.
bool set_tty_speed(int fd, long baud);
// The output speed the kernel holds for `fd`; 0 when it cannot be read.
long tty_speed(int fd);
