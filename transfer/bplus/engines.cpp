// The two B-Plus engines of a transfer request: the download (with resume) and the upload.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "transfer/bplus/checks.h"
#include "transfer/bplus/engine.h"

namespace bplus {
namespace {
using transfer::Result;

// The byte count and total of the file under way, as the report shows them.
class Progress {
public:
    explicit Progress(transfer::Report &report) : report_(report) {}
    void start(const char *name)
    {
        count_ = total_ = 0;
        report_.file_started(name, 0);
    }
    void restart() { count_ = 0; }
    void total(long size) { total_ = size; }
    void add(long n)
    {
        count_ += n;
        report_.progress(count_, total_);
    }
private:
    transfer::Report &report_;
    long count_ = 0, total_ = 0;
};

bool aborted(const Session &s) { return s.line.aborted() != 0; }

Result abort_transfer(const Session &s, int handle)
{
    s.report.message("Transfer abort acknowledged");
    bp_send_failure(s.pb, 'A', "Transfer cancelled");
    if (handle >= 0)
        s.files.close(handle);
    return Result::aborted;
}

void show_text(const Session &s, const char *prefix, const uint8_t *bytes, int length)
{
    std::string text(prefix);
    if (length > 0)
        text.append(reinterpret_cast<const char *>(bytes), size_t(length));
    s.report.message(text.c_str());
}

void show_text(const Session &s, const char *prefix, const char *path)
{
    show_text(s, prefix, reinterpret_cast<const uint8_t *>(path), int(std::strlen(path)));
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

// Reads the existing file once for its CRC and asks the host to go on from its end. Failed:
// the reason was reported, the file is closed.
Result request_resume(const Session &s, Progress &progress, int handle)
{
    ProtocolBlock &pb = s.pb;
    uint16_t crc = bp_crc_start;
    int n;
    while ((n = s.files.read(handle, pb.send_buffer, pb.buffer_size - 1)) > 0) {
        for (int i = 0; i < n; ++i)
            crc = bp_crc_update(crc, pb.send_buffer[i]);
        if (aborted(s))
            return abort_transfer(s, handle);
        progress.add(n);
    }
    // A check over part of the file would let the host append after the wrong bytes.
    if (n < 0) {
        s.report.message("Disk read error");
        bp_send_failure(pb, 'I', "Disk read error");
        s.files.close(handle);
        return Result::failed;
    }
    int length = std::snprintf(reinterpret_cast<char *>(pb.send_buffer), size_t(pb.buffer_size), "Tr%lu %u",
                               (unsigned long)s.files.size(handle), unsigned(crc));
    if (!bp_send_packet(pb, length) || !bp_wait_acks(pb)) {
        if (aborted(s))
            return abort_transfer(s, handle);
        s.files.close(handle);
        s.report.message("Can not resume transfer");
        return Result::failed;
    }
    s.files.resume_positioned(handle);
    return Result::ok;
}

// Why an upload packet could not be sent, from what the host sent last.
void send_failure_message(const Session &s)
{
    ProtocolBlock &pb = s.pb;
    if (pb.status != bp_packet || pb.received_length == 0) {
        s.report.message("Remote is not responding");
    } else if (pb.receive_buffer[0] != 'F') {
        bp_send_failure(pb, 'E', "Unexpected packet type");
        s.report.message("Unexpected packet type");
    } else if (pb.received_length == 1) {
        s.report.message("Empty error packet from remote");
    } else {
        int length = pb.received_length - 1 > 78 ? 78 : pb.received_length - 1;
        show_text(s, "", pb.receive_buffer + 1, length);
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

// A refused download file: cancelled by the user, or one that cannot be made.
Result refused_file(const Session &s, int outcome, const char *text)
{
    if (outcome == bp_cancelled)
        return abort_transfer(s, -1);
    bp_send_failure(s.pb, 'C', text);
    return Result::failed;
}

// The download's packets after the file is open: data, file information, the close, a resume
// the host cannot make, the host's failure. Ends with the file closed.
Result receive_packets(const Session &s, Progress &progress, char (&file)[bp_path_size], int handle, bool resumed)
{
    ProtocolBlock &pb = s.pb;
    for (;;) {
        if (aborted(s))
            return abort_transfer(s, handle);
        if (!bp_get_packet(pb, false, true, true)) {
            if (aborted(s))
                return abort_transfer(s, handle);
            s.files.close(handle);
            return Result::failed;
        }
        const uint8_t *data = pb.receive_buffer;
        int length = pb.received_length;
        char type = length > 0 ? char(data[0]) : 0;
        char second = length > 1 ? char(data[1]) : 0;
        if (type == 'N') {
            int n = length - 1;
            if (s.files.write(handle, data + 1, n) < n) {
                s.report.message("Disk write error");
                bp_send_failure(pb, 'I', "Disk write error");
                s.files.close(handle);
                return Result::failed;
            }
            progress.add(n);
        } else if (type == 'T' && second == 'C') {
            // A close that cannot flush loses the file's tail: that is no complete file.
            if (s.files.close(handle) < 0) {
                s.report.message("Disk write error");
                return Result::failed;
            }
            return Result::ok;
        } else if (type == 'T' && second == 'I') {
            long total;
            if (file_information_total(pb, total))
                progress.total(total);
        } else if (type == 'T' && second == 'f') {
            s.files.close(handle);
            int outcome = bp_created;
            handle = s.files.create(file, bp_ask_resume_failed, &outcome);
            if (handle < 0) {
                Result r = refused_file(s, outcome, "Cannot create file");
                if (r == Result::failed)
                    s.report.message("Cannot create file");
                return r;
            }
            progress.restart();
            resumed = false;
        } else if (type == 'F') {
            s.files.close(handle);
            show_text(s, resumed ? "Can not resume transfer: " : "B protocol Failure: ", data + 3, length - 3);
            return Result::failed;
        } else {
            s.report.message("Unexpected packet type");
            bp_send_failure(pb, 'N', "Unexpected packet type");
            s.files.close(handle);
            return Result::failed;
        }
    }
}
}  // namespace

Result download(const Session &s, const char *path)
{
    ProtocolBlock &pb = s.pb;
    Progress progress(s.report);
    char file[bp_path_size];
    int kind = pb.download_resume == 2 ? bp_ask_resume : bp_ask_overwrite;
    progress.start(path);
    int outcome = bp_created;
    int handle = copy_path(file, path) ? s.files.create(file, kind, &outcome) : -1;
    if (handle < 0) {
        Result r = refused_file(s, outcome, "Cannot create file ");
        if (r == Result::failed)
            show_text(s, "Cannot create file ", path);
        return r;
    }
    bool resumed = outcome == bp_opened_for_resume;
    if (resumed) {
        if (Result r = request_resume(s, progress, handle); r != Result::ok)
            return r;
    } else {
        bp_send_ack(pb);
    }
    return receive_packets(s, progress, file, handle, resumed);
}

Result upload(const Session &s, const char *path)
{
    ProtocolBlock &pb = s.pb;
    Progress progress(s.report);
    progress.start(path);
    int handle = s.files.open(path);
    if (handle < 0) {
        bp_send_failure(pb, 'M', "Cannot access file ");
        show_text(s, "Cannot access file ", path);
        return Result::failed;
    }
    progress.total(s.files.size(handle));
    for (;;) {
        pb.send_buffer[0] = 'N';
        int n = s.files.read(handle, pb.send_buffer + 1, pb.buffer_size - 1);
        if (n < 0) {
            s.report.message("Disk read error");
            bp_send_failure(pb, 'I', "Disk read error");
            s.files.close(handle);
            return Result::failed;
        }
        if (n == 0)
            break;
        if (!bp_send_packet(pb, n + 1)) {
            if (aborted(s))
                return abort_transfer(s, handle);
            s.files.close(handle);
            send_failure_message(s);
            return Result::failed;
        }
        if (aborted(s))
            return abort_transfer(s, handle);
        progress.add(n);
    }
    s.files.close(handle);
    std::memcpy(pb.send_buffer, "TC", 2);
    if (!bp_send_packet(pb, 2)) {
        if (aborted(s))
            return abort_transfer(s, -1);
        send_failure_message(s);
        return Result::failed;
    }
    if (bp_wait_acks(pb))
        return Result::ok;
    if (aborted(s))
        return abort_transfer(s, -1);
    return Result::failed;
}

}  // namespace bplus
