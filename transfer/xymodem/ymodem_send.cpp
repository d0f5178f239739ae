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

struct Sender {
    Session s;
    bool streaming = false;
    bool crc_mode = false;
    std::FILE *file = nullptr;
    uint8_t number = 0;

    ~Sender() { close(); }
    void close()
    {
        if (file)
            std::fclose(file);
        file = nullptr;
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
    void take_start(int byte)
    {
        streaming = byte == STREAM_START;
        crc_mode = byte == STREAM_START || byte == CRC_START;
    }
    // Sends one block until it is acknowledged. Answers the byte that accepted it (none: -1),
    // or cancelled / aborted.
    static constexpr int cancelled = -2, aborted_now = -3, given_up = -4;
    static constexpr int max_attempts = 10;     // as for EOT
    static constexpr int end_attempts = 3, end_wait_seconds = 3;
    int send_until_accepted(const std::vector<uint8_t> &block)
    {
        for (int attempt = 0;; ++attempt) {
            if (s.line.aborted())
                return aborted_now;
            // A receiver that has gone (its host echoing our blocks back) never accepts one.
            if (attempt == max_attempts) {
                s.message("No ACK after block %lu!", number);
                return given_up;
            }
            if (!s.send_bytes(block)) {
                close();                // a line that takes nothing more is not retried into
                return cancelled;
            }
            // Streaming receivers acknowledge nothing; only a byte coming back is worth a look.
            if (streaming && s.line.pending() == 0)
                return -1;
            int reply = s.get_byte(15);
            if (reply == CAN) {
                s.message("CAN after block %lu", number);
                close();
                return cancelled;
            }
            if (reply == ACK || (streaming && reply >= 0))
                return reply;
            if (reply < 0)
                s.message("Timeout after block %lu", number);
            else
                s.message("Non-ACK after block %lu: 0x%lX", number, reply);
        }
    }
    // The empty block 0 after the last file. Every file has been acknowledged by now, so a
    // receiver that leaves without acknowledging it (rb exits at once) has still received the
    // batch; it is offered a few times, briefly.
    Result end_batch()
    {
        const std::vector<uint8_t> block = build_block(0, std::vector<uint8_t>(small_block, 0), small_block, crc_mode);
        for (int attempt = 0; attempt < end_attempts; ++attempt) {
            if (s.line.aborted() == 1)
                return aborted();
            if (s.line.aborted() == -1)
                return Result::ok;
            if (!s.send_bytes(block) || (streaming && s.line.pending() == 0))
                return Result::ok;
            int reply = s.get_byte(end_wait_seconds);
            if (reply == ACK || reply == CAN || (streaming && reply >= 0))
                return Result::ok;
        }
        s.message("No ACK on end of batch");
        return Result::ok;
    }
    Result ended(int sent) { return sent == aborted_now ? aborted() : sent == given_up ? fail() : Result::failed; }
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

}  // namespace

Result send_ymodem(transfer::Line &line, transfer::Report &report, Window owner, const char *name, bool spec_typed,
                   int block_size)
{
    Sender y{Session(line, report, false)};
    const int size = block_size == large_block ? large_block : small_block;
    char next_name[file_name_buffer];
    int files_sent = 0;
    std::vector<uint8_t> data(size);
    for (;;) {
        int start = y.s.get_byte(60);
        if (start < 0 || (start != STREAM_START && start != CRC_START && start != NAK)) {
            if (line.aborted())
                return y.aborted();
            y.s.message(start < 0 ? "Missing startup character!" : "Invalid startup character!");
            return y.fail();
        }
        y.take_start(start);
        line.flush_input();

        const char *path = nullptr;
        if (files_sent == 0) {
            path = spec_typed ? wc_getfirst(owner, name) : fl_getfirst(owner, name);
            if (!path) {
                char text[200];
                std::snprintf(text, sizeof text, spec_typed ? "No Files Found Matching '%s'" : "Unable to process '%s'",
                              name);
                y.s.message_line.show(report, text, 0);
                return y.fail();
            }
            std::strcpy(next_name, path);
            path = next_name;
        } else if ((spec_typed ? wc_getnext(next_name) : fl_getnext(next_name)) == 1) {
            path = next_name;
        }

        y.number = 0;
        y.s.start_file();
        long bytes = 0, length = 0;
        std::vector<uint8_t> header;
        if (path) {
            y.file = std::fopen(path, "rb");
            if (!y.file) {
                char text[200];
                std::snprintf(text, sizeof text, "Unable to Open '%s'", path);
                y.s.message_line.show(report, text, 0);
                return y.fail();
            }
            FileStatus status;
            bool known = file_status(path, status);
            length = known ? status.length : 0;
            report.file_started(path, length);
            FileHeader h{"", status.length, status.mtime};
            header = block0_data(announced_name(path), known ? &h : nullptr, size);
        } else {
            return y.end_batch();
        }
        int accepted = y.send_until_accepted(build_block(0, header, int(header.size()), y.crc_mode));
        if (accepted < -1)
            return y.ended(accepted);

        y.number = 1;
        // A streaming receiver's request for the data may be what accepted block 0.
        const bool start_seen = accepted == STREAM_START || accepted == CRC_START;
        start = start_seen ? accepted : y.s.get_byte(60);
        if (start < 0) {
            if (line.aborted())
                return y.aborted();
            y.s.message("Missing or invalid startup character!");
            return y.fail();
        }
        y.take_start(start);
        size_t count = std::fread(data.data(), 1, size, y.file);
        while (count > 0) {
            const int this_size = count > size_t(small_block) ? large_block : small_block;
            accepted = y.send_until_accepted(build_block(y.number, std::span(data.data(), count), this_size, y.crc_mode));
            if (accepted < -1)
                return y.ended(accepted);
            ++y.s.good_blocks;
            bytes += long(count);
            y.s.block_done(bytes, length);
            count = std::fread(data.data(), 1, size, y.file);
            ++y.number;
        }
        if (std::ferror(y.file)) {          // a read error must not end the file as if it were complete
            y.s.message("File read error");
            return y.fail();
        }
        y.close();
        ++files_sent;

        bool acknowledged = false;
        for (int attempt = 0; attempt < 10 && !acknowledged; ++attempt) {
            y.s.send_byte(EOT);
            int reply = y.s.get_byte(15);
            if (reply == ACK)
                acknowledged = true;
            else if (reply == CAN) {
                y.s.message("CAN during EOT");
                return Result::failed;
            } else if (reply < 0)
                y.s.message("Timeout during EOT");
            else
                y.s.message("Non-ACK during EOT: 0x%lX", reply);
        }
        if (!acknowledged) {
            if (line.aborted())
                return y.aborted();
            y.s.message("No ACK on EOT!");
            return Result::failed;
        }
    }
}

}  // namespace xymodem
