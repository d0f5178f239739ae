/* Preloaded into ser2net in the tests: gives the pseudo-terminal it serves the modem lines of a
   serial port. Each change of DTR or RTS is appended to $ORX_LINES_LOG ("DTR 0", "RTS 1"); the
   carrier it reports is on while the file $ORX_CARRIER_FILE exists. A pseudo-terminal keeps
   8 bits without parity whatever it is asked, so the frame asked for is logged too ("FRAME 7E2"). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

struct kernel_termios2 {   /* the layout TCSETS2 passes; c_cflag is where struct termios has it */
    unsigned c_iflag, c_oflag, c_cflag, c_lflag;
    unsigned char c_line, c_cc[19];
    unsigned c_ispeed, c_ospeed;
};

static int lines = TIOCM_DTR | TIOCM_RTS | TIOCM_DSR | TIOCM_CTS;

static FILE *open_log(void)
{
    const char *path = getenv("ORX_LINES_LOG");
    return path ? fopen(path, "a") : NULL;
}

static int is_set_termios(unsigned long request)
{
    return request == TCSETS || request == TCSETSW || request == TCSETSF
        || request == _IOW('T', 0x2B, struct kernel_termios2) || request == _IOW('T', 0x2C, struct kernel_termios2)
        || request == _IOW('T', 0x2D, struct kernel_termios2);
}

static void log_frame(unsigned cflag)
{
    FILE *f = open_log();
    if (!f)
        return;
    char parity = !(cflag & PARENB) ? 'N' : (cflag & CMSPAR) ? ((cflag & PARODD) ? 'M' : 'S') : (cflag & PARODD) ? 'O' : 'E';
    int bits = (cflag & CSIZE) == CS5 ? 5 : (cflag & CSIZE) == CS6 ? 6 : (cflag & CSIZE) == CS7 ? 7 : 8;
    fprintf(f, "FRAME %d%c%d\n", bits, parity, (cflag & CSTOPB) ? 2 : 1);
    fclose(f);
}

static void log_change(int old, int now)
{
    FILE *f = open_log();
    if (!f)
        return;
    if ((old ^ now) & TIOCM_DTR)
        fprintf(f, "DTR %d\n", !!(now & TIOCM_DTR));
    if ((old ^ now) & TIOCM_RTS)
        fprintf(f, "RTS %d\n", !!(now & TIOCM_RTS));
    fclose(f);
}

int ioctl(int fd, unsigned long request, ...)
{
    static int (*real)(int, unsigned long, ...);
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if (!real)
        real = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    if (is_set_termios(request) && isatty(fd))
        log_frame(((const struct termios *)arg)->c_cflag);
    if (request != TIOCMGET && request != TIOCMSET && request != TIOCMBIS && request != TIOCMBIC)
        return real(fd, request, arg);
    if (!isatty(fd)) {
        errno = ENOTTY;
        return -1;
    }
    int *bits = arg, old = lines;
    const char *carrier = getenv("ORX_CARRIER_FILE");
    switch (request) {
    case TIOCMGET:
        *bits = lines | (carrier && access(carrier, F_OK) == 0 ? TIOCM_CAR : 0);
        return 0;
    case TIOCMSET: lines = (*bits & (TIOCM_DTR | TIOCM_RTS)) | TIOCM_DSR | TIOCM_CTS; break;
    case TIOCMBIS: lines |= *bits & (TIOCM_DTR | TIOCM_RTS); break;
    default: lines &= ~(*bits & (TIOCM_DTR | TIOCM_RTS)); break;
    }
    log_change(old, lines);
    return 0;
}
