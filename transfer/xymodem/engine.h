// The XMODEM and YMODEM engines over any transfer line, telling their user through a report.
// xymodem.h keeps the entries on the serial port that the dialogs, scripts and tools call.
#pragma once

#include "platform/window.h"
#include "transfer/line.h"
#include "transfer/report.h"
#include "transfer/result.h"

namespace xymodem {

// One file by XMODEM; `crc` asks the sender for CRC-16 instead of the checksum.
transfer::Result receive_xmodem(transfer::Line &line, transfer::Report &report, const char *path, bool crc);
// block_size: 128 or 1024; the receiver's start-up character chooses the check.
transfer::Result send_xmodem(transfer::Line &line, transfer::Report &report, const char *path, int block_size);

// A batch into `download_dir` (empty or null: the working directory); `streaming`: YMODEM-G.
transfer::Result receive_ymodem(transfer::Line &line, transfer::Report &report, const char *download_dir,
                                bool streaming);
// `name`: a wildcard specification when `spec_typed`, else the path of a list file; `owner` is
// the window the file lists report to. block_size: 128 or 1024.
transfer::Result send_ymodem(transfer::Line &line, transfer::Report &report, Window owner, const char *name,
                             bool spec_typed, int block_size);

}  // namespace xymodem
