// The files of the B-Plus engines: the download file with the questions about an existing one,
// the upload file, and the tilde rule for a file that is not to be overwritten.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "transfer/report.h"

// Question kinds of creating a download file
enum : int { bp_ask_resume = 0, bp_ask_overwrite = 1, bp_ask_resume_failed = 2 };
// Outcomes of creating a download file
enum : int { bp_created = 0, bp_opened_for_resume = 1, bp_cancelled = 2, bp_created_renamed = 3 };

constexpr int bp_path_size = 4096;    // path buffers of the engines: a full path and the tilde rule

// The tilde rule on the file-name part of `path`, in place: REPORT.TXT -> REPORT.TX~,
// DATA.C -> DATA.C~, README -> README~, LONGNAME -> LONGNAME.~
void bp_tilde_name(char *path);

namespace bplus {

// Handles are small numbers; failures are -errno.
class Files {
public:
    virtual ~Files() = default;
    // The download file for `path` (renamed in place by the tilde rule when the existing file is
    // kept), asking about an existing one as `kind` says; the outcome tells what was done.
    virtual int create(char *path, int kind, int *outcome) = 0;
    virtual int open(const char *path) = 0;                  // for reading
    virtual int close(int handle) = 0;
    virtual int read(int handle, uint8_t *buffer, int count) = 0;
    virtual int write(int handle, const uint8_t *buffer, int count) = 0;   // bytes written
    virtual long size(int handle) = 0;                       // 0 when unknown
    // Appending after the resume check's reads needs a seek between reading and writing.
    virtual void resume_positioned(int handle) = 0;
};

// Files on disk; the questions go to the report.
class DiskFiles : public Files {
public:
    explicit DiskFiles(transfer::Report &report) : report_(report) {}
    ~DiskFiles() override;
    DiskFiles(const DiskFiles &) = delete;
    DiskFiles &operator=(const DiskFiles &) = delete;

    int create(char *path, int kind, int *outcome) override;
    int open(const char *path) override;
    int close(int handle) override;
    int read(int handle, uint8_t *buffer, int count) override;
    int write(int handle, const uint8_t *buffer, int count) override;
    long size(int handle) override;
    void resume_positioned(int handle) override;

private:
    int keep(std::FILE *f);
    std::FILE *file_of(int handle) const;
    transfer::Answer ask(transfer::Question question, const char *title, const char *text);

    transfer::Report &report_;
    std::array<std::FILE *, 8> files_{};
};

}  // namespace bplus
