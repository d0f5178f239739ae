// The hook table through which the program's B-Plus entries (bplus.h) reach the files: the
// engines' files on disk unless a caller puts hooks of its own in.
#pragma once

#include <cstdint>

#include "transfer/bplus/files.h"

struct ProtocolBlock;

struct InterfaceBlock {
    ProtocolBlock *protocol;
    int (*create)(char *path, int attribute, int kind, int *outcome);  // handle, or -errno
    int (*open)(const char *path);
    int (*close)(int handle);
    int (*read)(int handle, uint8_t *buffer, int count);
    int (*write)(int handle, const uint8_t *buffer, int count);
    long (*size)(int handle);                                          // 0 when unknown
    void (*resume_positioned)(int handle);
};
