// XMODEM send and receive of one file: checksum or CRC-16, 128- or 1024-byte blocks.
#include <cstdio>
#include <vector>

#include "transfer/xymodem/block_reader.h"
#include "transfer/xymodem/engine.h"
#include "transfer/xymodem/files.h"
#include "transfer/xymodem/framing.h"
#include "transfer/xymodem/session.h"

using transfer::Result;

namespace xymodem {

namespace {

constexpr int max_errors = 9;         // the tenth error in a row ends the transfer
bool crc_mode = false;                // survives the transfer: it names the start-up of the next send

// Abort or carrier loss, seen at the top of a block cycle.
Result end_aborted(Session &s)
{
    if (s.line.aborted() == -1) {
        s.report.failure("Xmodem", "Carrier Lost!", transfer::Severity::stop);
    } else {
        s.send_byte(CAN);
        s.send_byte(CAN);
    }
    return Result::aborted;
}

void open_failed(Session &s) { s.report.failure("XMODEM", "Unable to Open File!", transfer::Severity::warning); }

}  // namespace

Result receive_xmodem(transfer::Line &line, transfer::Report &report, const char *path, bool crc)
{
    Session s{line, report, true};
    crc_mode = crc;
    ReceivedFile file;
    if (!file.create(path)) {
        open_failed(s);
        return Result::failed;
    }
    const uint8_t request = crc_mode ? CRC_START : NAK;
    s.send_byte(request);
    uint8_t expected = 1;
    long bytes = 0;
    bool eot_once = false;            // a lone 0x04 may be noise; a real sender repeats EOT after a NAK
    std::vector<uint8_t> data(large_block);
    for (;;) {
        if (line.aborted()) {
            line.wait_quarters(2);
            line.flush_input();
            file.discard();
            return end_aborted(s);
        }
        int header = s.get_byte(10);
        if (header < 0) {
            s.message("Timeout during SOH");
            if (s.errors > max_errors) {
                s.send_byte(CAN);
                file.discard();
                return Result::failed;
            }
            s.purge_send(request);
            continue;
        }
        if (header == EOT) {
            if (!eot_once) {
                eot_once = true;
                s.purge_send(NAK);
                continue;
            }
            s.send_byte(ACK);
            return file.finish() ? Result::ok : Result::failed;
        }
        eot_once = false;
        if (header == CAN) {
            s.message("CAN block %ld", s.good_blocks + 1);
            file.discard();
            return Result::failed;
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
                    s.send_byte(CAN);
                    s.send_byte(CAN);
                    file.discard();
                    return Result::failed;
                }
                s.send_byte(ACK);
                s.errors = 0;
                ++expected;
                continue;
            }
            if (result == BlockRead::repeat) {     // our ACK was lost: the block is already written
                s.send_byte(ACK);
                continue;
            }
        } else {
            s.message("Bad SOH block %ld: %#lx", s.good_blocks + 1, header);
        }
        if (s.errors > max_errors) {
            s.send_byte(CAN);
            file.discard();
            return Result::failed;
        }
        s.purge_send(NAK);
    }
}

Result send_xmodem(transfer::Line &line, transfer::Report &report, const char *path, int block_size)
{
    Session s{line, report, true};
    const int size = block_size == large_block ? large_block : small_block;
    std::FILE *in = std::fopen(path, "rb");
    if (!in) {
        open_failed(s);
        return Result::failed;
    }
    FileStatus status;
    const long file_size = file_status(path, status) ? status.length : 0;
    struct Closer { std::FILE *f; ~Closer() { std::fclose(f); } } closer{in};

    int start = s.get_byte(60);
    if (start < 0 && line.aborted())
        return end_aborted(s);
    if (start < 0 || (start != CRC_START && start != NAK)) {
        if (start < 0)
            s.message(crc_mode ? "No startup 'C'" : "No startup NAK");
        else
            s.message("Invalid startup character!");
        s.send_byte(CAN);
        return Result::failed;
    }
    crc_mode = start == CRC_START;
    line.flush_input();
    s.errors = 0;
    uint8_t number = 1;
    long bytes = 0;
    std::vector<uint8_t> data(size);
    size_t count = std::fread(data.data(), 1, size, in);
    while (count > 0) {
        if (line.aborted()) {
            line.flush_input();
            return end_aborted(s);
        }
        const std::vector<uint8_t> block = build_block(number, std::span(data.data(), count), size, crc_mode);
        if (!s.send_bytes(block))
            return Result::failed;                   // a line that takes nothing more is not retried into
        int reply = s.get_byte(15);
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
            return Result::failed;
        }
        if (reply < 0)
            s.message("Timeout after block %ld", s.good_blocks + 1);
        else
            s.message("Non-ACK after block %ld: %#lx", s.good_blocks + 1, reply);
        if (s.errors > max_errors) {
            s.send_byte(CAN);
            return Result::failed;
        }
    }
    // A read error must not end the file as if it were complete.
    if (std::ferror(in)) {
        s.message("File read error");
        s.send_byte(CAN);
        s.send_byte(CAN);
        return Result::failed;
    }
    for (;;) {
        if (line.aborted())
            return end_aborted(s);
        s.send_byte(EOT);
        int reply = s.get_byte(15);
        if (reply == ACK)
            return Result::ok;
        if (reply == CAN) {
            s.message("CAN during EOT");
            return Result::failed;
        }
        if (reply < 0)
            s.message("Timeout during EOT");
        else
            s.message("Non-ACK during EOT: %#lx", reply);
        if (++s.errors >= 10)
            return Result::failed;
    }
}

}  // namespace xymodem
