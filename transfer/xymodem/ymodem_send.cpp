// YMODEM batch send: block 0 per file, the data in XMODEM blocks, EOT, an empty block 0 at the end.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/window.h"
#include "serial/port.h"
#include "transfer/file_lists.h"
#include "transfer/services.h"
#include "transfer/xymodem/files.h"
#include "transfer/xymodem/framing.h"
#include "transfer/xymodem/line.h"
#include "transfer/xymodem/xymodem.h"

using namespace xymodem;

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
    int16_t fail()
    {
        send_byte(CAN);
        send_byte(CAN);
        close();
        return 0;
    }
    int16_t aborted()
    {
        close();
        xfer_flush();
        if (xfer_aborted == -1)
            message_box(s.owner(), "Carrier Lost!", "Ymodem", mb_ok | mb_icon_stop);
        else
            fail();
        return -1;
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
            if (xfer_aborted)
                return aborted_now;
            // A receiver that has gone (its host echoing our blocks back) never accepts one.
            if (attempt == max_attempts) {
                s.message("No ACK after block %lu!", number);
                return given_up;
            }
            if (!send_bytes(block)) {
                close();                // a line that takes nothing more is not retried into
                return cancelled;
            }
            // Streaming receivers acknowledge nothing; only a byte coming back is worth a look.
            if (streaming && comm_pending() == 0)
                return -1;
            int reply = get_byte(15);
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
    int16_t end_batch()
    {
        const std::vector<uint8_t> block = build_block(0, std::vector<uint8_t>(small_block, 0), small_block, crc_mode);
        for (int attempt = 0; attempt < end_attempts; ++attempt) {
            if (xfer_aborted == 1)
                return aborted();
            if (xfer_aborted == -1)
                return 1;
            if (!send_bytes(block) || (streaming && comm_pending() == 0))
                return 1;
            int reply = get_byte(end_wait_seconds);
            if (reply == ACK || reply == CAN || (streaming && reply >= 0))
                return 1;
        }
        s.message("No ACK on end of batch");
        return 1;
    }
    int16_t ended(int sent) { return sent == aborted_now ? aborted() : sent == given_up ? fail() : 0; }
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

int16_t ymodem_send(Window dialog, const char *name, int16_t spec_typed, int16_t block_size)
{
    Sender y{Session(dialog, false)};
    const int size = block_size == large_block ? large_block : small_block;
    char next_name[file_name_buffer];
    int files_sent = 0;
    std::vector<uint8_t> data(size);
    for (;;) {
        int start = get_byte(60);
        if (start < 0 || (start != STREAM_START && start != CRC_START && start != NAK)) {
            if (xfer_aborted)
                return y.aborted();
            y.s.message(start < 0 ? "Missing startup character!" : "Invalid startup character!");
            return y.fail();
        }
        y.take_start(start);
        xfer_flush();

        const char *path = nullptr;
        if (files_sent == 0) {
            path = spec_typed ? wc_getfirst(dialog, name) : fl_getfirst(dialog, name);
            if (!path) {
                char text[200];
                std::snprintf(text, sizeof text, spec_typed ? "No Files Found Matching '%s'" : "Unable to process '%s'",
                              name);
                y.s.line.show(y.s.report, text, 0);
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
                y.s.line.show(y.s.report, text, 0);
                return y.fail();
            }
            xfer_show_name(dialog, path);
            xfer_show_count(dialog, 0);
            xfer_message(dialog, "");
            xfer_progress_start(dialog);
            FileStatus status;
            bool known = file_status(path, status);
            length = known ? status.length : 0;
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
        start = start_seen ? accepted : get_byte(60);
        if (start < 0) {
            if (xfer_aborted)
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
            send_byte(EOT);
            int reply = get_byte(15);
            if (reply == ACK)
                acknowledged = true;
            else if (reply == CAN) {
                y.s.message("CAN during EOT");
                return 0;
            } else if (reply < 0)
                y.s.message("Timeout during EOT");
            else
                y.s.message("Non-ACK during EOT: 0x%lX", reply);
        }
        if (!acknowledged) {
            if (xfer_aborted)
                return y.aborted();
            y.s.message("No ACK on EOT!");
            return 0;
        }
    }
}
