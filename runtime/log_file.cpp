// The log file shared by the File menu's log and the script's capture.
#include "runtime/log_file.h"

#include <cstdio>
#include <filesystem>

bool log_file_open = false;

namespace {
std::FILE *log_stream = nullptr;
}

// The mode is set before anything is written into the file.
std::FILE *create_private(const char *path)
{
    std::FILE *f = std::fopen(path, "w+bx");
    if (!f)
        return nullptr;
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    return f;
}

bool log_open(const char *path, bool fresh)
{
    std::error_code ec;
    bool missing = !std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    log_stream = fresh || missing ? create_private(path) : std::fopen(path, "r+b");
    if (!log_stream)
        return false;
    log_file_open = true;
    return true;
}

void log_write(const uint8_t *bytes, int n)
{
    if (!log_file_open || n <= 0)
        return;
    std::fwrite(bytes, 1, size_t(n), log_stream);
    std::fflush(log_stream);
}

void log_close()
{
    if (log_stream)
        std::fclose(log_stream);
    log_stream = nullptr;
    log_file_open = false;
}
