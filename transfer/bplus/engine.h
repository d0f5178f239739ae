// The B-Plus engines over a transfer line and report: the host command that DLE 'B' starts, the
// download (with resume) and the upload of the host's one transfer request. The binding to the
// program's port and dialogs is bplus.h (bp_host_command, bplus_recv, bplus_send).
//
// Serving a host without the program's dialogs: BP_Create_PDB and bp_init(pb, true,
// bp_speed_interval(baud)), attach to the line and report, answer the host's ENQ and ESC I with
// bp_enq_reply and bp_ident_reply (packet.h), and after its DLE 'B' call host_command with a
// serve that runs download or upload over DiskFiles (files.h).
#pragma once

#include <functional>
#include <string>

#include "transfer/bplus/files.h"
#include "transfer/bplus/packet.h"
#include "transfer/line.h"
#include "transfer/report.h"
#include "transfer/result.h"

namespace bplus {

// Binds the protocol block's bytes, waits and line-error notices to a line and a report; they
// must outlive the block or the next attach. Line errors are failures titled "B-Plus".
void attach(ProtocolBlock &pb, transfer::Line &line, transfer::Report &report);

// One transfer: the line and report the block is attached to, and the files.
struct Session {
    transfer::Line &line;
    transfer::Report &report;
    ProtocolBlock &pb;
    Files &files;
};

// The host's transfer request: its direction and the file name reduced to its last path
// component (upper case, the normal form, in lower case).
struct Request {
    bool download = true;
    std::string name;
};

// After DLE 'B': the parameter exchange, then the transfer request, which `serve` carries out
// (with download or upload). ok: a request was served; failed: none (the reason was reported).
transfer::Result host_command(transfer::Line &line, transfer::Report &report, ProtocolBlock &pb,
                              const std::function<void(const Request &)> &serve);

// `path` is the download file (asked about when it exists) or the file to upload.
transfer::Result download(const Session &s, const char *path);
transfer::Result upload(const Session &s, const char *path);

}  // namespace bplus
