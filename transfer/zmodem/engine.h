// The ZMODEM engine over a transfer line, telling its user through a report. zput and zrecv
// (zmodem.h) run it on the serial port for the dialogs and scripts; any other front end, and the
// tests, call these.
#pragma once

#include <string>

#include "platform/window.h"
#include "transfer/line.h"
#include "transfer/report.h"
#include "transfer/result.h"

namespace zmodem {

struct SendOptions {
    std::string name;          // a wildcard pattern, or the path of a list file of full names
    bool wildcard = true;
    bool text = false;         // files go as text, with CR LF line ends on the line
    Window owner = no_window;  // the window a list file's trouble is told in
};

struct ReceiveOptions {
    std::string directory;     // empty: the current directory
    bool text = false;         // CR LF line ends are stored as LF
};

// ok: every file went (a refused one is skipped) and the batch ended; failed: nothing matched, or
// the receiver or the line gave up (the reason was reported); aborted: the user or a lost carrier.
transfer::Result send_files(transfer::Line &line, transfer::Report &report, const SendOptions &options);

// ok: the batch ended and a file was stored (or none was offered); failed: the sender or the line
// gave up, or every file was refused or lost; aborted: the user or a lost carrier.
transfer::Result receive_files(transfer::Line &line, transfer::Report &report, const ReceiveOptions &options);

}  // namespace zmodem
