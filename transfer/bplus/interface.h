// The hook table through which the B-Plus engines reach files, the display and the abort flag.
#pragma once

#include <cstdint>

struct ProtocolBlock;

// Question kinds of the create hook
enum : int { bp_ask_resume = 0, bp_ask_overwrite = 1, bp_ask_resume_failed = 2 };
// Outcomes of the create hook
enum : int { bp_created = 0, bp_opened_for_resume = 1, bp_cancelled = 2, bp_created_renamed = 3 };
// Open modes
enum : int { bp_open_read = 0, bp_open_read_write = 2 };

constexpr int bp_path_size = 4096;    // path buffers of the engines: a full path and the tilde rule

struct InterfaceBlock {
    ProtocolBlock *protocol;
    int (*abort_test)();                                              // non-zero: stop
    void (*upload_progress)(long n);
    void (*download_progress)(long n);
    void (*message)(const char *text);
    void (*start_of_file)(const char *name);
    void (*set_total)(long size);
    void (*status_notice)(int binary, int phase, int file_information);
    int (*create)(char *path, int attribute, int kind, int *outcome);  // handle, or -errno
    int (*open)(const char *path, int mode);
    int (*close)(int handle);
    int (*read)(int handle, uint8_t *buffer, int count);
    int (*write)(int handle, const uint8_t *buffer, int count);
    long (*size)(int handle);                                          // 0 when unknown
    void (*resume_positioned)(int handle);
};

// The tilde rule on the file-name part of `path`, in place: REPORT.TXT -> REPORT.TX~,
// DATA.C -> DATA.C~, README -> README~, LONGNAME -> LONGNAME.~
void bp_tilde_name(char *path);
