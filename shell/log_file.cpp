// The log file shared by the File menu's log and the script's capture.
#include "shell/log_file.h"

#include <cstdio>
#include <fstream>
#include <filesystem>

bool log_file_open = false;

namespace {
std::fstream log_stream;
}

bool log_open(const char *path, bool truncate)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        std::ofstream create(path, std::ios::binary);
        if (!create)
            return false;
        create.close();
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, ec);
    }
    auto mode = std::ios::binary | std::ios::in | std::ios::out;
    if (truncate)
        mode |= std::ios::trunc;
    log_stream.open(path, mode);
    if (!log_stream)
        return false;
    log_file_open = true;
    return true;
}

void log_write(const uint8_t *bytes, int n)
{
    if (!log_file_open || n <= 0)
        return;
    log_stream.write(reinterpret_cast<const char *>(bytes), n);
    log_stream.flush();
}

void log_close()
{
    if (log_stream.is_open())
        log_stream.close();
    log_file_open = false;
}
