// YMODEM batch send: block 0 per file, the data in XMODEM blocks, EOT, an empty block 0 at the end.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "transfer/file_lists.h"
#include "transfer/xymodem/engine.h"
#include "transfer/xymodem/files.h"
#include "transfer/xymodem/framing.h"
#include "transfer/xymodem/session.h"

using transfer::Result;

namespace xymodem {

namespace {

// What the sender waits for an answer to, what came, and what that makes of it.
enum class Awaiting { block, eot, end_of_batch };
enum class Reply { ack, cancel, silence, other };
enum class Outcome { accepted, again, cancelled };

struct ReplyRow {
    Awaiting awaiting;
    Reply reply;
    Outcome outcome;
    const char *message;         // for the message line; block rows name the block, then the byte
};
constexpr ReplyRow reply_rows[] = {
    {Awaiting::block, Reply::ack, Outcome::accepted, nullptr},
    {Awaiting::block, Reply::cancel, Outcome::cancelled, "CAN after block %lu"},
    {Awaiting::block, Reply::silence, Outcome::again, "Timeout after block %lu"},
    {Awaiting::block, Reply::other, Outcome::again, "Non-ACK after block %lu: 0x%lX"},
    {Awaiting::eot, Reply::ack, Outcome::accepted, nullptr},
    {Awaiting::eot, Reply::cancel, Outcome::cancelled, "CAN during EOT"},
    {Awaiting::eot, Reply::silence, Outcome::again, "Timeout during EOT"},
    {Awaiting::eot, Reply::other, Outcome::again, "Non-ACK during EOT: 0x%lX"},
    // Every file has been acknowledged by now: a receiver that cancels has the batch.
    {Awaiting::end_of_batch, Reply::ack, Outcome::accepted, nullptr},
    {Awaiting::end_of_batch, Reply::cancel, Outcome::accepted, nullptr},
    {Awaiting::end_of_batch, Reply::silence, Outcome::again, nullptr},
    {Awaiting::end_of_batch, Reply::other, Outcome::again, nullptr},
};

// The name as announced: the last component of the path.
std::string announced_name(const char *path)
{
    const char *leaf = path;
    for (const char *p = path; *p; ++p)
        if (*p == ':' || *p == '\\' || *p == '/')
            leaf = p + 1;
    return leaf;
}

class Sender {
public:
    Sender(Session &s, Window owner, const char *name, bool spec_typed, int block_size)
        : s(s), owner_(owner), name_(name), spec_typed_(spec_typed),
          size_(block_size == large_block ? large_block : small_block), data_(size_t(size_)) {}
    ~Sender() { close(); }

    // Per file: the receiver's start-up, block 0, its start-up for the data, the data, EOT;
    // after the last file the empty block 0.
    Result run()
    {
        for (;;) {
            const int start = s.get_byte(60);
            if (start < 0 || (start != STREAM_START && start != CRC_START && start != NAK)) {
                if (s.line.aborted())
                    return aborted();
                s.message(start < 0 ? "Missing startup character!" : "Invalid startup character!");
                return fail();
            }
            take_start(start);
            s.line.flush_input();
            const char *path = next_path();
            if (!path)
                return files_sent_ == 0 ? fail() : end_batch();
            if (const Result r = send_file(path); r != Result::ok)
                return r;
            ++files_sent_;
        }
    }

private:
    static constexpr int cancelled = -2, aborted_now = -3, given_up = -4;
    static constexpr int max_attempts = 10;     // as for EOT
    static constexpr int end_attempts = 3, end_wait_seconds = 3;

    // The first file, or the next; none: the batch is done (or, for the first, there is nothing).
    const char *next_path()
    {
        if (files_sent_ > 0)
            return (spec_typed_ ? wc_getnext(path_) : fl_getnext(path_)) == 1 ? path_ : nullptr;
        const char *first = spec_typed_ ? wc_getfirst(owner_, name_) : fl_getfirst(owner_, name_);
        if (!first) {
            show_name(spec_typed_ ? "No Files Found Matching '%s'" : "Unable to process '%s'", name_);
            return nullptr;
        }
        std::strcpy(path_, first);
        return path_;
    }

    Result send_file(const char *path)
    {
        number_ = 0;
        s.start_file();
        file_ = std::fopen(path, "rb");
        if (!file_) {
            show_name("Unable to Open '%s'", path);
            return fail();
        }
        FileStatus status;
        const bool known = file_status(path, status);
        const long length = known ? status.length : 0;
        s.report.file_started(path, length);
        FileHeader h{"", status.length, status.mtime};
        const std::vector<uint8_t> header = block0_data(announced_name(path), known ? &h : nullptr, size_);
        int accepted = send_until_accepted(build_block(0, header, int(header.size()), crc_mode_));
        if (accepted < -1)
            return ended(accepted);

        number_ = 1;
        // A streaming receiver's request for the data may be what accepted block 0.
        const bool start_seen = accepted == STREAM_START || accepted == CRC_START;
        const int start = start_seen ? accepted : s.get_byte(60);
        if (start < 0) {
            if (s.line.aborted())
                return aborted();
            s.message("Missing or invalid startup character!");
            return fail();
        }
        take_start(start);
        long bytes = 0;
        for (size_t count = std::fread(data_.data(), 1, size_t(size_), file_); count > 0;
             count = std::fread(data_.data(), 1, size_t(size_), file_)) {
            const int this_size = count > size_t(small_block) ? large_block : small_block;
            accepted = send_until_accepted(build_block(number_, std::span(data_.data(), count), this_size, crc_mode_));
            if (accepted < -1)
                return ended(accepted);
            ++s.good_blocks;
            bytes += long(count);
            s.block_done(bytes, length);
            ++number_;
        }
        if (std::ferror(file_)) {          // a read error must not end the file as if it were complete
            s.message("File read error");
            return fail();
        }
        close();
        return end_file();
    }

    Result end_file()
    {
        for (int attempt = 0; attempt < max_attempts; ++attempt) {
            s.send_byte(EOT);
            int reply;
            const Outcome outcome = await(Awaiting::eot, 15, reply);
            if (outcome == Outcome::accepted)
                return Result::ok;
            if (outcome == Outcome::cancelled)
                return Result::failed;
        }
        if (s.line.aborted())
            return aborted();
        s.message("No ACK on EOT!");
        return Result::failed;
    }

    // Sends one block until it is accepted. Answers the byte that accepted it (none: -1), or
    // cancelled, aborted_now or given_up.
    int send_until_accepted(const std::vector<uint8_t> &block)
    {
        for (int attempt = 0;; ++attempt) {
            if (s.line.aborted())
                return aborted_now;
            // A receiver that has gone (its host echoing our blocks back) never accepts one.
            if (attempt == max_attempts) {
                s.message("No ACK after block %lu!", number_);
                return given_up;
            }
            if (!s.send_bytes(block)) {
                close();                // a line that takes nothing more is not retried into
                return cancelled;
            }
            // Streaming receivers acknowledge nothing; only a byte coming back is worth a look.
            if (streaming_ && s.line.pending() == 0)
                return -1;
            int reply;
            const Outcome outcome = await(Awaiting::block, 15, reply);
            if (outcome == Outcome::accepted)
                return reply;
            if (outcome == Outcome::cancelled) {
                close();
                return cancelled;
            }
        }
    }

    // The empty block 0 after the last file. Every file has been acknowledged by now, so a
    // receiver that leaves without acknowledging it (rb exits at once) has still received the
    // batch; it is offered a few times, briefly.
    Result end_batch()
    {
        const std::vector<uint8_t> block = build_block(0, std::vector<uint8_t>(small_block, 0), small_block, crc_mode_);
        for (int attempt = 0; attempt < end_attempts; ++attempt) {
            if (s.line.aborted() == 1)
                return aborted();
            if (s.line.aborted() == -1)
                return Result::ok;
            if (!s.send_bytes(block) || (streaming_ && s.line.pending() == 0))
                return Result::ok;
            int reply;
            if (await(Awaiting::end_of_batch, end_wait_seconds, reply) == Outcome::accepted)
                return Result::ok;
        }
        s.message("No ACK on end of batch");
        return Result::ok;
    }

    // Waits for the answer and looks up what it means; a streaming receiver's byte, whatever
    // it is, accepts a block.
    Outcome await(Awaiting awaiting, int seconds, int &reply)
    {
        reply = s.get_byte(seconds);
        const Reply kind = reply == CAN ? Reply::cancel
                           : reply < 0  ? Reply::silence
                           : reply == ACK || (streaming_ && awaiting != Awaiting::eot) ? Reply::ack
                                                                                      : Reply::other;
        for (const ReplyRow &row : reply_rows) {
            if (row.awaiting != awaiting || row.reply != kind)
                continue;
            if (row.message && awaiting == Awaiting::block)
                s.message(row.message, number_, reply);
            else if (row.message)
                s.message(row.message, reply);
            return row.outcome;
        }
        return Outcome::again;
    }

    void take_start(int byte)
    {
        streaming_ = byte == STREAM_START;
        crc_mode_ = byte == STREAM_START || byte == CRC_START;
    }
    void close()
    {
        if (file_)
            std::fclose(file_);
        file_ = nullptr;
    }
    Result fail()
    {
        s.send_byte(CAN);
        s.send_byte(CAN);
        close();
        return Result::failed;
    }
    Result aborted()
    {
        close();
        s.line.flush_input();
        if (s.line.aborted() == -1)
            s.report.failure("Ymodem", "Carrier Lost!", transfer::Severity::stop);
        else
            fail();
        return Result::aborted;
    }
    Result ended(int sent) { return sent == aborted_now ? aborted() : sent == given_up ? fail() : Result::failed; }
    void show_name(const char *format, const char *name)
    {
        char text[200];
        std::snprintf(text, sizeof text, format, name);
        s.show(text);
    }

    Session &s;
    const Window owner_;
    const char *const name_;
    const bool spec_typed_;
    const int size_;
    std::vector<uint8_t> data_;
    char path_[file_name_buffer];
    std::FILE *file_ = nullptr;
    uint8_t number_ = 0;
    int files_sent_ = 0;
    bool streaming_ = false;
    bool crc_mode_ = false;
};

}  // namespace

Result send_ymodem(transfer::Line &line, transfer::Report &report, Window owner, const char *name, bool spec_typed,
                   int block_size)
{
    Session s{line, report, false};
    return Sender(s, owner, name, spec_typed, block_size).run();
}

}  // namespace xymodem
