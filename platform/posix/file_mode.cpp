// The umask, read without changing it for longer than the two calls take.
#include "platform/file_mode.h"

#include <sys/stat.h>

unsigned file_creation_mask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return unsigned(mask);
}
