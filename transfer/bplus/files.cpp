// The file hooks of B-Plus: create with the overwrite and resume questions, open, read, write,
// size, and the tilde rule for a file that is not to be overwritten.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "transfer/bplus/session.h"

namespace {
constexpr int max_files = 8;
std::FILE *files[max_files];

int negative_errno() { return errno > 0 ? -errno : -EIO; }

int keep(std::FILE *f)
{
    if (!f)
        return negative_errno();
    for (int h = 0; h < max_files; ++h)
        if (!files[h]) {
            files[h] = f;
            return h;
        }
    std::fclose(f);
    return -EMFILE;
}

std::FILE *file_of(int handle) { return handle >= 0 && handle < max_files ? files[handle] : nullptr; }

int ask(const char *text, const char *title)
{
    return message_box(bp_session.dialog, text, title, mb_yes_no_cancel | mb_icon_question);
}

// Cases 2 and 3 of creating a download file: the byte count restarts with the file.
int opened(int handle)
{
    if (handle >= 0)
        bp_session.byte_count = 0;
    return handle;
}

int create_file(char *path, int, int kind, int *outcome)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        *outcome = bp_created;
        return keep(std::fopen(path, "wbx"));
    }
    int answer;
    if (kind == bp_ask_resume) {
        answer = ask("File Exists! Attempt to Resume Download?", "B-PLus");
        if (answer == id_cancel) {
            *outcome = bp_cancelled;
            return -1;
        }
        if (answer == id_yes) {
            int h = opened(keep(std::fopen(path, "r+b")));
            if (h >= 0)
                *outcome = bp_opened_for_resume;
            return h;
        }
        int h = opened(keep(std::fopen(path, "wb")));
        if (h >= 0)
            *outcome = bp_created;
        return h;
    }
    answer = ask(kind == bp_ask_overwrite ? "File Exists! OK to Overwrite?" : "Resume Failed! OK to Overwrite?",
                 "B-Plus");
    if (answer == id_cancel) {
        *outcome = bp_cancelled;
        return -1;
    }
    // Keeping the file must not cost another one: a renamed name that exists too is refused.
    if (answer != id_yes)
        bp_tilde_name(path);
    int h = opened(keep(std::fopen(path, answer == id_yes ? "wb" : "wbx")));
    if (h >= 0)
        *outcome = answer == id_yes ? bp_created : bp_created_renamed;
    return h;
}

int open_file(const char *path, int mode)
{
    int h = keep(std::fopen(path, mode == bp_open_read_write ? "r+b" : "rb"));
    if (h >= 0)
        bp_session.byte_count = 0;
    return h;
}

int close_file(int handle)
{
    std::FILE *f = file_of(handle);
    if (!f)
        return -EBADF;
    files[handle] = nullptr;
    return std::fclose(f) == 0 ? 0 : negative_errno();
}

int read_file(int handle, uint8_t *buffer, int count)
{
    std::FILE *f = file_of(handle);
    if (!f)
        return -EBADF;
    size_t n = std::fread(buffer, 1, size_t(count), f);
    return std::ferror(f) ? negative_errno() : int(n);
}

int write_file(int handle, const uint8_t *buffer, int count)
{
    std::FILE *f = file_of(handle);
    if (!f)
        return -EBADF;
    return int(std::fwrite(buffer, 1, size_t(count), f));
}

long file_size(int handle)
{
    bp_session.last_percent = 0;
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

// Appending after the resume check's reads needs a seek between reading and writing.
void resume_positioned(int handle)
{
    if (std::FILE *f = file_of(handle))
        std::fseek(f, 0, SEEK_END);
}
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

void bp_fill_files(InterfaceBlock &ib)
{
    ib.create = create_file;
    ib.open = open_file;
    ib.close = close_file;
    ib.read = read_file;
    ib.write = write_file;
    ib.size = file_size;
    ib.resume_positioned = resume_positioned;
}
