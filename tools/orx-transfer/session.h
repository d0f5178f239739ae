// The steps of one orx-transfer run that run_session and run_engine share: the line opened, the
// engine run in the line's transfer state, the line closed and the exit status.
#pragma once

#include <cstdint>
#include <functional>

#include "tools/orx-transfer/common.h"
#include "tools/orx-transfer/console_report.h"

// The console's progress line, for the whole run.
ConsoleProgress &console_progress();
// What --yes, --no and --overwrite answer.
ConsoleAnswers console_answers(const Transfer &t);

// Opens the line and takes SIGINT and SIGTERM as the Abort button; false (told) when it cannot open.
bool open_session_line();
// Runs `engine` with the line in its transfer state for `protocol`; failed when that state cannot be set.
int16_t in_transfer_state(const Transfer &t, Protocol protocol, const std::function<int16_t()> &engine);
// Ends the progress line, closes the line and answers the exit status of `result`.
int close_session(int16_t result);

// Message boxes raised outside the report (the port, the services) are answered by `report`, and
// shown by it now or, where the platform keeps them, by release_message_boxes. Called before the
// line opens.
void take_message_boxes(ConsoleReport &report);
void release_message_boxes();
