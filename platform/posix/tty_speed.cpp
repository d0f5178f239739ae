// Line speeds through termios2: any rate the UART can make, not only the table's.
// This file includes the kernel's termios definitions, which cannot share a unit with <termios.h>.
#include "platform/posix/tty_speed.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

bool set_tty_speed(int fd, long baud)
{
    if (baud <= 0)
        return false;
    struct termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return false;
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = speed_t(baud);
    t.c_ospeed = speed_t(baud);
    return ::ioctl(fd, TCSETS2, &t) == 0;
}

long tty_speed(int fd)
{
    struct termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return 0;
    return long(t.c_ospeed);
}
