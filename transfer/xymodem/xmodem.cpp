// XMODEM send and receive of one file: checksum or CRC-16, 128- or 1024-byte blocks.
#include <cstdio>
#include <vector>

#include "platform/window.h"
#include "runtime/wait.h"
#include "transfer/services.h"
#include "transfer/xymodem/block_reader.h"
#include "transfer/xymodem/files.h"
#include "transfer/xymodem/framing.h"
#include "transfer/xymodem/line.h"
#include "transfer/xymodem/xymodem.h"

using namespace xymodem;

namespace {

constexpr int max_errors = 9;         // the tenth error in a row ends the transfer
bool crc_mode = false;                // survives the transfer: it names the start-up of the next send

// Abort or carrier loss, seen at the top of a block cycle.
int16_t end_aborted(Window dialog)
{
    if (xfer_aborted == -1) {
        message_box(dialog ? dialog : active_window(), "Carrier Lost!", "Xmodem", mb_ok | mb_icon_stop);
    } else {
        send_byte(CAN);
        send_byte(CAN);
    }
    return -1;
}

void open_failed(const Session &s)
{
    message_box(s.owner(), "Unable to Open File!", "XMODEM", mb_ok | mb_icon_exclamation);
}

}  // namespace

int16_t xmodem_recv(Window dialog, const char *path, int16_t flags)
{
    Session s{dialog, true};
    crc_mode = (flags & 4) != 0;
    ReceivedFile file;
    if (!file.create(path)) {
        open_failed(s);
        return 0;
    }
    const uint8_t request = crc_mode ? CRC_START : NAK;
    send_byte(request);
    uint8_t expected = 1;
    long bytes = 0;
    bool eot_once = false;            // a lone 0x04 may be noise; a real sender repeats EOT after a NAK
    std::vector<uint8_t> data(large_block);
    for (;;) {
        if (xfer_aborted) {
            pump_wait(2);
            xfer_flush();
            file.discard();
            return end_aborted(dialog);
        }
        int header = get_byte(10);
        if (header < 0) {
            s.message("Timeout during SOH");
            if (s.errors > max_errors) {
                send_byte(CAN);
                file.discard();
                return 0;
            }
            purge_send(request);
            continue;
        }
        if (header == EOT) {
            if (!eot_once) {
                eot_once = true;
                purge_send(NAK);
                continue;
            }
            send_byte(ACK);
            return file.finish() ? 1 : 0;
        }
        eot_once = false;
        if (header == CAN) {
            s.message("CAN block %ld", s.good_blocks + 1);
            file.discard();
            return 0;
        }
        BlockRead result = BlockRead::bad;
        if (header == SOH || header == STX) {
            const int size = header == STX ? large_block : small_block;
            result = read_block(s, expected, s.good_blocks > 0, crc_mode, data.data(), size, s.good_blocks + 1);
            if (result == BlockRead::good) {
                bytes += size;
                ++s.good_blocks;
                s.block_done(bytes, 0);
                if (!file.write(std::span(data.data(), size))) {
                    send_byte(CAN);
                    send_byte(CAN);
                    file.discard();
                    return 0;
                }
                send_byte(ACK);
                s.errors = 0;
                ++expected;
                continue;
            }
            if (result == BlockRead::repeat) {     // our ACK was lost: the block is already written
                send_byte(ACK);
                continue;
            }
        } else {
            s.message("Bad SOH block %ld: %#lx", s.good_blocks + 1, header);
        }
        if (s.errors > max_errors) {
            send_byte(CAN);
            file.discard();
            return 0;
        }
        purge_send(NAK);
    }
}

int16_t xmodem_send(Window dialog, const char *path, int16_t block_size)
{
    Session s{dialog, true};
    const int size = block_size == large_block ? large_block : small_block;
    std::FILE *in = std::fopen(path, "rb");
    if (!in) {
        open_failed(s);
        return 0;
    }
    FileStatus status;
    const long file_size = file_status(path, status) ? status.length : 0;
    struct Closer { std::FILE *f; ~Closer() { std::fclose(f); } } closer{in};

    int start = get_byte(60);
    if (start < 0 && xfer_aborted)
        return end_aborted(dialog);
    if (start < 0 || (start != CRC_START && start != NAK)) {
        if (start < 0)
            s.message(crc_mode ? "No startup 'C'" : "No startup NAK");
        else
            s.message("Invalid startup character!");
        send_byte(CAN);
        return 0;
    }
    crc_mode = start == CRC_START;
    xfer_flush();
    s.errors = 0;
    uint8_t number = 1;
    long bytes = 0;
    std::vector<uint8_t> data(size);
    size_t count = std::fread(data.data(), 1, size, in);
    while (count > 0) {
        if (xfer_aborted) {
            xfer_flush();
            return end_aborted(dialog);
        }
        const std::vector<uint8_t> block = build_block(number, std::span(data.data(), count), size, crc_mode);
        if (!send_bytes(block))
            return 0;                   // a line that takes nothing more is not retried into
        int reply = get_byte(15);
        if (reply == ACK) {
            ++s.good_blocks;
            bytes += size;
            s.block_done(bytes, file_size);
            count = std::fread(data.data(), 1, size, in);
            s.errors = 0;
            ++number;
            continue;
        }
        if (reply == CAN) {
            s.message("CAN after block %ld", s.good_blocks + 1);
            return 0;
        }
        if (reply < 0)
            s.message("Timeout after block %ld", s.good_blocks + 1);
        else
            s.message("Non-ACK after block %ld: %#lx", s.good_blocks + 1, reply);
        if (s.errors > max_errors) {
            send_byte(CAN);
            return 0;
        }
    }
    // A read error must not end the file as if it were complete.
    if (std::ferror(in)) {
        s.message("File read error");
        send_byte(CAN);
        send_byte(CAN);
        return 0;
    }
    for (;;) {
        if (xfer_aborted)
            return end_aborted(dialog);
        send_byte(EOT);
        int reply = get_byte(15);
        if (reply == ACK)
            return 1;
        if (reply == CAN) {
            s.message("CAN during EOT");
            return 0;
        }
        if (reply < 0)
            s.message("Timeout during EOT");
        else
            s.message("Non-ACK during EOT: %#lx", reply);
        if (++s.errors >= 10)
            return 0;
    }
}
