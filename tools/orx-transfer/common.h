// What every protocol of orx-transfer shares: the command line, the line to the far end, the
// console report, and the exit status of an engine's result.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "platform/window.h"
#include "transfer/line.h"
#include "transfer/protocol.h"
#include "transfer/report.h"
#include "transfer/result.h"

// Exit status: 0 success, 1 failure, 2 aborted or a usage error.
enum : int { exit_ok = 0, exit_failed = 1, exit_aborted = 2, exit_usage = 2 };

struct Transfer {
    std::string protocol;
    std::string direction;               // send, receive, or a protocol's own command (kermit get, finish)
    bool sending = false;
    std::vector<std::string> operands;   // files to send, or what to receive into
    std::vector<std::string> options;    // options the protocol reads itself (take_option)
    bool overwrite = false;              // an existing file may be replaced
};

// Writes `names` into a new temporary list file, one per line; its path, or "" when it cannot be made.
std::string make_list_file(const std::vector<std::string> &names);

// Where a receive stores its files: the one DIR operand, else DOWNLOAD_DIR, else "" (the
// current directory). False (with a usage error printed) for more than one operand.
bool receive_directory(const Transfer &t, std::string &dir);

// Removes `name` from the protocol options; true when it was given.
bool take_option(Transfer &t, const char *name);
// Prints a usage error for the protocol and answers exit_usage.
int usage_error(const Transfer &t, const char *text);

// Opens the line, runs `engine` over it with the line in its transfer state for `protocol`,
// reporting to the console: progress and notices on standard error, questions answered No unless
// --yes or --overwrite was given. Maps the result to the exit status.
int run_session(const Transfer &t, Protocol protocol,
                const std::function<transfer::Result(transfer::Line &, transfer::Report &)> &engine);

