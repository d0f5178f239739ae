// The download and upload files of B-Plus on disk, the questions about an existing download
// file, and the tilde rule for a file that is not to be overwritten.
#include "transfer/bplus/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {
int negative_errno() { return errno > 0 ? -errno : -EIO; }
}  // namespace

void bp_tilde_name(char *path)
{
    char *name = path;
    for (char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    char *dot = std::strchr(name, '.');
    if (dot && std::strlen(dot + 1) >= 3)
        dot[3] = '~';
    else if (dot || std::strlen(name) < 8)
        std::strcat(name, "~");
    else
        std::strcat(name, ".~");
}

namespace bplus {

using transfer::Answer;
using transfer::Question;

DiskFiles::~DiskFiles()
{
    for (std::FILE *f : files_)
        if (f)
            std::fclose(f);
}

int DiskFiles::keep(std::FILE *f)
{
    if (!f)
        return negative_errno();
    for (size_t h = 0; h < files_.size(); ++h)
        if (!files_[h]) {
            files_[h] = f;
            return int(h);
        }
    std::fclose(f);
    return -EMFILE;
}

std::FILE *DiskFiles::file_of(int handle) const
{
    return handle >= 0 && size_t(handle) < files_.size() ? files_[size_t(handle)] : nullptr;
}

Answer DiskFiles::ask(Question question, const char *title, const char *text)
{
    return report_.ask(question, title, text, true);
}

int DiskFiles::create(char *path, int kind, int *outcome)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        *outcome = bp_created;
        return keep(std::fopen(path, "wbx"));
    }
    // Where resuming is not offered, declining it must not empty the file: the question becomes
    // the overwrite question, whose No keeps it.
    if (kind == bp_ask_resume && !report_.offers_resume())
        kind = bp_ask_overwrite;
    Answer answer;
    if (kind == bp_ask_resume) {
        answer = ask(Question::resume, "B-PLus", "File Exists! Attempt to Resume Download?");
        if (answer == Answer::cancel) {
            *outcome = bp_cancelled;
            return -1;
        }
        const bool resume = answer == Answer::yes;
        int h = keep(std::fopen(path, resume ? "r+b" : "wb"));
        if (h >= 0)
            *outcome = resume ? bp_opened_for_resume : bp_created;
        return h;
    }
    answer = kind == bp_ask_overwrite
                 ? ask(Question::overwrite, "B-Plus", "File Exists! OK to Overwrite?")
                 : ask(Question::overwrite_after_failed_resume, "B-Plus", "Resume Failed! OK to Overwrite?");
    if (answer == Answer::cancel) {
        *outcome = bp_cancelled;
        return -1;
    }
    // Keeping the file must not cost another one: a renamed name that exists too is refused.
    const bool overwrite = answer == Answer::yes;
    if (!overwrite)
        bp_tilde_name(path);
    int h = keep(std::fopen(path, overwrite ? "wb" : "wbx"));
    if (h >= 0)
        *outcome = overwrite ? bp_created : bp_created_renamed;
    return h;
}

int DiskFiles::open(const char *path) { return keep(std::fopen(path, "rb")); }

int DiskFiles::close(int handle)
{
    std::FILE *f = file_of(handle);
    if (!f)
        return -EBADF;
    files_[size_t(handle)] = nullptr;
    return std::fclose(f) == 0 ? 0 : negative_errno();
}

int DiskFiles::read(int handle, uint8_t *buffer, int count)
{
    std::FILE *f = file_of(handle);
    if (!f)
        return -EBADF;
    size_t n = std::fread(buffer, 1, size_t(count), f);
    return std::ferror(f) ? negative_errno() : int(n);
}

int DiskFiles::write(int handle, const uint8_t *buffer, int count)
{
    std::FILE *f = file_of(handle);
    if (!f)
        return -EBADF;
    return int(std::fwrite(buffer, 1, size_t(count), f));
}

long DiskFiles::size(int handle)
{
    std::FILE *f = file_of(handle);
    if (!f)
        return 0;
    long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0)
        return 0;
    long size = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return size < 0 ? 0 : size;
}

void DiskFiles::resume_positioned(int handle)
{
    if (std::FILE *f = file_of(handle))
        std::fseek(f, 0, SEEK_END);
}

}  // namespace bplus
