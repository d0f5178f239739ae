// YMODEM batch receive, with acknowledgements or streaming (YMODEM-G).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "transfer/file_lists.h"
#include "transfer/xymodem/block_reader.h"
#include "transfer/xymodem/engine.h"
#include "transfer/xymodem/files.h"
#include "transfer/xymodem/framing.h"
#include "transfer/xymodem/session.h"

using transfer::Result;

namespace xymodem {

namespace {

std::string join(const std::string &dir, const std::string &name)
{
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

void show_text(Session &s, const char *format, const std::string &arg)
{
    char text[300];
    std::snprintf(text, sizeof text, format, arg.c_str());
    s.show(text);
}

}  // namespace

Result receive_ymodem(transfer::Line &line, transfer::Report &report, const char *download_dir, bool streaming)
{
    Session s{line, report, false};
    const uint8_t start = streaming ? STREAM_START : CRC_START;
    const std::string dir = download_dir ? download_dir : "";
    ReceivedFile file;
    std::vector<uint8_t> data(large_block);

    auto failure_end = [&] {
        s.send_byte(CAN);
        s.send_byte(CAN);
        file.keep_partial();
        return Result::failed;
    };

    for (;;) {
        // File start
        std::string path;
        FileHeader announced;
        uint8_t expected = 0;
        long received = 0;
        bool eot_once = false;        // a lone 0x04 may be noise; a real sender repeats EOT after a NAK
        s.start_file();
        s.send_byte(start);
        for (bool next_file = false; !next_file;) {
            if (line.aborted()) {
                file.discard();
                if (line.aborted() == -1) {
                    report.failure("Ymodem", "Carrier Lost!", transfer::Severity::stop);
                } else {
                    line.wait_quarters(4);
                    s.send_byte(CAN);
                    s.send_byte(CAN);
                }
                return Result::aborted;
            }
            int header = s.get_byte(10);
            if (header < 0) {
                s.message("Timeout during SOH");
                s.purge_send(start);
                continue;
            }
            if (header == EOT) {
                if (!eot_once) {
                    eot_once = true;
                    s.purge_send(NAK);
                    continue;
                }
                if (file.is_open() && received < announced.length) {
                    // The sender ended the file before the length it announced.
                    char text[400];
                    std::snprintf(text, sizeof text, "Short file %s: %ld of %ld bytes", path.c_str(), received,
                                  announced.length);
                    s.show(text);
                    return failure_end();
                }
                s.send_byte(ACK);
                if (file.is_open() && !file.finish(announced.length, announced.mtime, announced.mode)) {
                    show_text(s, "Error writing to %s", path);
                    return failure_end();
                }
                next_file = true;
                continue;
            }
            eot_once = false;
            if (header == CAN) {
                s.message("CAN block %lu", expected);
                file.discard();
                return Result::failed;
            }
            BlockRead result = BlockRead::bad;
            int size = header == STX ? large_block : small_block;
            if (header == SOH || header == STX)
                result = read_block(s, expected, file.is_open() && !streaming, true, data.data(), size, expected);
            else
                s.message("Bad SOH block %lu: 0x%lX", expected, header);

            if (result == BlockRead::repeat) {        // our ACK was lost; block 0 also asked for data
                s.send_byte(ACK);
                if (s.good_blocks == 0)
                    s.send_byte(start);
                continue;
            }
            if (result == BlockRead::bad) {
                if (streaming)
                    return failure_end();
                s.purge_send(NAK);
                continue;
            }
            if (expected == 0 && s.good_blocks == 0 && !file.is_open()) {
                if (data[0] == 0) {                   // end of batch
                    if (!streaming)
                        s.send_byte(ACK);
                    return Result::ok;
                }
                announced = parse_block0(std::span(data.data(), size));
                std::string name = received_file_name(announced.name);
                path = join(dir, name);
                if (name.empty() || !file.create(path)) {
                    show_text(s, "Unable to Open %s", name.empty() ? announced.name : path);
                    return failure_end();
                }
                report.file_started(path.c_str(), announced.length > 0 ? announced.length : -1);
                if (!streaming)
                    s.send_byte(ACK);
                s.send_byte(start);
                ++expected;
                continue;
            }
            if (!file.write(std::span(data.data(), size))) {
                show_text(s, "Error writing to %s", path);
                return failure_end();
            }
            received += size;
            if (announced.length > 0)
                received = std::min(received, announced.length);
            ++s.good_blocks;
            s.block_done(received, announced.length);
            if (!streaming)
                s.send_byte(ACK);
            ++expected;
        }
    }
}

}  // namespace xymodem
