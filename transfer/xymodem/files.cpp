// Received files (given the announced time and mode once complete) and the status of sent ones.
#include "transfer/xymodem/files.h"

#include <chrono>
#include <filesystem>

#include "transfer/received_file.h"

namespace fs = std::filesystem;

namespace xymodem {

bool overwrite_existing = true;

namespace {
constexpr fs::perms write_bits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
}

ReceivedFile::~ReceivedFile() { discard(); }

bool ReceivedFile::create(const std::string &path)
{
    discard();
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (fs::exists(st)) {
        // Checked here as well: permissions do not stop root from writing.
        if (!overwrite_existing || (st.permissions() & write_bits) == fs::perms::none || !fs::is_regular_file(st))
            return false;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_)
        return false;
    path_ = path;
    return true;
}

bool ReceivedFile::write(std::span<const uint8_t> data)
{
    return file_ && std::fwrite(data.data(), 1, data.size(), file_) == data.size();
}

bool ReceivedFile::finish(long length, long mtime, unsigned mode)
{
    if (!file_)
        return false;
    bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    std::error_code ec;
    if (ok && length > 0 && fs::file_size(path_, ec) > uintmax_t(length)) {
        fs::resize_file(path_, uintmax_t(length), ec);
        ok = !ec;
    }
    if (ok)
        set_received_time(path_, mtime);
    set_received_mode(path_, mode);
    return ok;
}

void ReceivedFile::keep_partial()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

void ReceivedFile::discard()
{
    if (!file_)
        return;
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    fs::remove(path_, ec);
}

bool file_status(const std::string &path, FileStatus &status)
{
    std::error_code ec;
    uintmax_t size = fs::file_size(path, ec);
    if (ec)
        return false;
    auto written = fs::last_write_time(path, ec);
    if (ec)
        return false;
    auto since_epoch = fs::file_time_type::clock::to_sys(written).time_since_epoch();
    status.length = long(size);
    status.mtime = long(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
    return true;
}

}  // namespace xymodem
