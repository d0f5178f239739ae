// The host command that DLE 'B' starts: the '+' parameter exchange and the transfer request.
#include <string>

#include "transfer/bplus/engine.h"
#include "transfer/file_lists.h"
#include "transfer/received_file.h"

namespace bplus {
namespace {
using transfer::Result;

// The name of a transfer request: bytes 3.., at most 63, cut to its last path component; a
// name all in upper case (the normal form hosts send) is kept in lower case, any other as sent.
std::string announced_name(const ProtocolBlock &pb)
{
    int length = pb.received_length - 3;
    if (length > 63)
        length = 63;
    std::string name;
    for (int i = 0; i < length && pb.receive_buffer[3 + i]; ++i)
        name.push_back(char(pb.receive_buffer[3 + i]));
    return from_normal_form(received_file_name(name));
}

// Refuses the request with a failure packet and says why.
Result refuse(transfer::Report &report, ProtocolBlock &pb, char code, const char *failure, const char *text)
{
    bp_send_failure(pb, code, failure);
    report.message(text);
    return Result::failed;
}

Result transfer_request(transfer::Report &report, ProtocolBlock &pb,
                        const std::function<void(const Request &)> &serve)
{
    auto byte = [&pb](int i) { return i < pb.received_length ? pb.receive_buffer[i] : 0; };
    uint8_t direction = byte(1), type = byte(2);
    if (direction != 'D' && direction != 'U')
        return refuse(report, pb, 'N', "Not implemented", "Invalid transfer direction");
    if (type != 'A' && type != 'B')
        return refuse(report, pb, 'N', "Not implemented", "Invalid transfer type");
    Request request{direction == 'D', announced_name(pb)};
    // A name with nothing left after its directory parts would leave the download directory.
    if (request.name.empty()) {
        const char *text = request.download ? "Cannot create file " : "Cannot access file ";
        return refuse(report, pb, request.download ? 'C' : 'M', text, text);
    }
    if (!request.download)
        bp_send_ack(pb);
    serve(request);
    bp_init(pb, pb.send_ahead_wanted, 0);
    return Result::ok;
}
}  // namespace

Result host_command(transfer::Line &line, transfer::Report &report, ProtocolBlock &pb,
                    const std::function<void(const Request &)> &serve)
{
    pb.transport_limit = 0;
    for (bool lead_in_seen = true;; lead_in_seen = false) {
        if (!bp_get_packet(pb, lead_in_seen, true, false)) {
            report.message("Remote is not responding");
            return line.aborted() ? Result::aborted : Result::failed;
        }
        switch (pb.received_length > 0 ? pb.receive_buffer[0] : 0) {
        case '+':
            if (!bp_negotiate(pb))
                return Result::failed;
            break;
        case 'T':
            return transfer_request(report, pb, serve);
        default:
            report.message("Unexpected packet type");
            bp_send_failure(pb, 'N', "Unexpected packet type");
            return Result::failed;
        }
    }
}

}  // namespace bplus
