// The two B-Plus engines of dialog 250: the download (with resume) and the upload.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "transfer/bplus/bplus.h"
#include "transfer/bplus/checks.h"
#include "transfer/bplus/interface.h"
#include "transfer/bplus/packet.h"

namespace {
int abort_transfer(InterfaceBlock &ib, int handle)
{
    ib.message("Transfer abort acknowledged");
    bp_send_failure(*ib.protocol, 'A', "Transfer cancelled");
    if (handle >= 0)
        ib.close(handle);
    return 0;
}

void show_text(InterfaceBlock &ib, const char *prefix, const uint8_t *bytes, int length)
{
    std::string text(prefix);
    if (length > 0)
        text.append(reinterpret_cast<const char *>(bytes), size_t(length));
    ib.message(text.c_str());
}

// The total size of a 'T' 'I' packet: the number after the first 0 byte from byte 3 on.
bool file_information_total(const ProtocolBlock &pb, long &total)
{
    const uint8_t *data = pb.receive_buffer;
    int length = pb.received_length;
    int i = 3;
    while (i < length && data[i] != 0)
        ++i;
    if (i >= length)
        return false;
    std::string number;
    for (++i; i < length && (std::isdigit(data[i]) || (number.empty() && data[i] == '-')); ++i)
        number.push_back(char(data[i]));
    total = std::strtol(number.c_str(), nullptr, 10);
    return true;
}

// Reads the existing file once for its CRC and asks the host to go on from its end.
int request_resume(InterfaceBlock &ib, int handle)
{
    ProtocolBlock &pb = *ib.protocol;
    uint16_t crc = bp_crc_start;
    int n;
    while ((n = ib.read(handle, pb.send_buffer, pb.buffer_size - 1)) > 0) {
        for (int i = 0; i < n; ++i)
            crc = bp_crc_update(crc, pb.send_buffer[i]);
        if (ib.abort_test())
            return abort_transfer(ib, handle);
        ib.download_progress(n);
    }
    // A check over part of the file would let the host append after the wrong bytes.
    if (n < 0) {
        ib.message("Disk read error");
        bp_send_failure(pb, 'I', "Disk read error");
        ib.close(handle);
        return 0;
    }
    int length = std::snprintf(reinterpret_cast<char *>(pb.send_buffer), size_t(pb.buffer_size), "Tr%lu %u",
                               (unsigned long)ib.size(handle), unsigned(crc));
    if (!bp_send_packet(pb, length) || !bp_wait_acks(pb)) {
        if (ib.abort_test())
            return abort_transfer(ib, handle);
        ib.close(handle);
        ib.message("Can not resume transfer");
        return 0;
    }
    ib.resume_positioned(handle);
    return 1;
}

// Why an upload packet could not be sent, from what the host sent last.
void send_failure_message(InterfaceBlock &ib)
{
    ProtocolBlock &pb = *ib.protocol;
    if (pb.status != bp_packet || pb.received_length == 0) {
        ib.message("Remote is not responding");
    } else if (pb.receive_buffer[0] != 'F') {
        bp_send_failure(pb, 'E', "Unexpected packet type");
        ib.message("Unexpected packet type");
    } else if (pb.received_length == 1) {
        ib.message("Empty error packet from remote");
    } else {
        int length = pb.received_length - 1 > 78 ? 78 : pb.received_length - 1;
        show_text(ib, "", pb.receive_buffer + 1, length);
    }
}

// Fits `path` into a buffer with room for the tilde rule.
bool copy_path(char (&into)[bp_path_size], const char *path)
{
    if (std::strlen(path) + 3 > sizeof into)
        return false;
    std::strcpy(into, path);
    return true;
}
}  // namespace

int bplus_recv(const char *path, InterfaceBlock *ib_ptr)
{
    InterfaceBlock &ib = *ib_ptr;
    ProtocolBlock &pb = *ib.protocol;
    char file[bp_path_size];
    int kind = pb.download_resume == 2 ? bp_ask_resume : bp_ask_overwrite;
    ib.start_of_file(path);
    int outcome = bp_created;
    int handle = copy_path(file, path) ? ib.create(file, 0, kind, &outcome) : -1;
    if (handle < 0) {
        if (outcome == bp_cancelled)
            return abort_transfer(ib, -1);
        bp_send_failure(pb, 'C', "Cannot create file ");
        show_text(ib, "Cannot create file ", reinterpret_cast<const uint8_t *>(path), int(std::strlen(path)));
        return 0;
    }
    bool resumed = outcome == bp_opened_for_resume;
    if (resumed) {
        if (!request_resume(ib, handle))
            return 0;
    } else {
        bp_send_ack(pb);
    }
    for (;;) {
        if (ib.abort_test())
            return abort_transfer(ib, handle);
        if (!bp_get_packet(pb, false, true, true)) {
            if (ib.abort_test())
                return abort_transfer(ib, handle);
            ib.close(handle);
            return 0;
        }
        const uint8_t *data = pb.receive_buffer;
        int length = pb.received_length;
        char type = length > 0 ? char(data[0]) : 0;
        char second = length > 1 ? char(data[1]) : 0;
        if (type == 'N') {
            int n = length - 1;
            if (ib.write(handle, data + 1, n) < n) {
                ib.message("Disk write error");
                bp_send_failure(pb, 'I', "Disk write error");
                ib.close(handle);
                return 0;
            }
            ib.download_progress(n);
        } else if (type == 'T' && second == 'C') {
            // A close that cannot flush loses the file's tail: that is no complete file.
            if (ib.close(handle) < 0) {
                ib.message("Disk write error");
                return 0;
            }
            return 1;
        } else if (type == 'T' && second == 'I') {
            long total;
            if (file_information_total(pb, total))
                ib.set_total(total);
        } else if (type == 'T' && second == 'f') {
            ib.close(handle);
            handle = ib.create(file, 0, bp_ask_resume_failed, &outcome);
            if (handle < 0) {
                if (outcome == bp_cancelled)
                    return abort_transfer(ib, -1);
                bp_send_failure(pb, 'C', "Cannot create file");
                ib.message("Cannot create file");
                return 0;
            }
            resumed = false;
        } else if (type == 'F') {
            ib.close(handle);
            show_text(ib, resumed ? "Can not resume transfer: " : "B protocol Failure: ", data + 3, length - 3);
            return 0;
        } else {
            ib.message("Unexpected packet type");
            bp_send_failure(pb, 'N', "Unexpected packet type");
            ib.close(handle);
            return 0;
        }
    }
}

int bplus_send(const char *path, InterfaceBlock *ib_ptr)
{
    InterfaceBlock &ib = *ib_ptr;
    ProtocolBlock &pb = *ib.protocol;
    ib.start_of_file(path);
    int handle = ib.open(path, bp_open_read);
    if (handle < 0) {
        bp_send_failure(pb, 'M', "Cannot access file ");
        show_text(ib, "Cannot access file ", reinterpret_cast<const uint8_t *>(path), int(std::strlen(path)));
        return 0;
    }
    ib.start_of_file(path);
    ib.set_total(ib.size(handle));
    for (;;) {
        pb.send_buffer[0] = 'N';
        int n = ib.read(handle, pb.send_buffer + 1, pb.buffer_size - 1);
        if (n < 0) {
            ib.message("Disk read error");
            bp_send_failure(pb, 'I', "Disk read error");
            ib.close(handle);
            return 0;
        }
        if (n == 0)
            break;
        if (!bp_send_packet(pb, n + 1)) {
            if (ib.abort_test())
                return abort_transfer(ib, handle);
            ib.close(handle);
            send_failure_message(ib);
            return 0;
        }
        if (ib.abort_test())
            return abort_transfer(ib, handle);
        ib.upload_progress(n);
    }
    ib.close(handle);
    std::memcpy(pb.send_buffer, "TC", 2);
    if (!bp_send_packet(pb, 2)) {
        if (ib.abort_test())
            return abort_transfer(ib, -1);
        send_failure_message(ib);
        return 0;
    }
    if (bp_wait_acks(pb))
        return 1;
    if (ib.abort_test())
        return abort_transfer(ib, -1);
    return 0;
}
