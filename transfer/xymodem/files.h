// Files of the XMODEM/YMODEM engines: a received file, given its sender's time and mode when
// complete, and the status of a file to send.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace xymodem {

// When false, a receive refuses a name that already exists instead of truncating it.
extern bool overwrite_existing;

class ReceivedFile {
public:
    ~ReceivedFile();
    // Fails for an existing read-only file (and, unless overwriting, for any existing one).
    bool create(const std::string &path);
    bool is_open() const { return file_ != nullptr; }
    bool write(std::span<const uint8_t> data);
    // Closes; cuts to `length` and stamps `mtime` when they are non-zero; gives it `mode` (0:
    // none announced) less the umask.
    bool finish(long length = 0, long mtime = 0, unsigned mode = 0);
    // Closes and deletes what was received so far.
    void discard();
    // Closes and leaves what was received so far under its name.
    void keep_partial();
private:
    std::FILE *file_ = nullptr;
    std::string path_;
};

struct FileStatus {
    long length = 0;
    long mtime = 0;        // seconds since 1970
};
bool file_status(const std::string &path, FileStatus &status);

}  // namespace xymodem
