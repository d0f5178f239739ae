// An engine's report written down as it comes, one line per event, for the engine tests.
#pragma once

#include <string>
#include <vector>

#include "transfer/report.h"

namespace transfer_test {

class RecordingReport : public transfer::Report {
public:
    // "start NAME SIZE", "progress BYTES/SIZE", "message TEXT", "warning TITLE: TEXT", "stop TITLE: TEXT",
    // "ask TITLE: TEXT"
    std::vector<std::string> events;
    transfer::Answer answer = transfer::Answer::no;   // what every question is answered

    void file_started(const char *name, long size) override
    {
        events.push_back("start " + std::string(name) + " " + std::to_string(size));
    }
    void progress(long bytes, long size) override
    {
        events.push_back("progress " + std::to_string(bytes) + "/" + std::to_string(size));
    }
    void message(const char *text) override { events.push_back("message " + std::string(text)); }
    void failure(const char *title, const char *text, transfer::Severity severity) override
    {
        events.push_back(std::string(severity == transfer::Severity::stop ? "stop " : "warning ") + title + ": " + text);
    }
    transfer::Answer ask(transfer::Question, const char *title, const char *text, bool) override
    {
        events.push_back("ask " + std::string(title) + ": " + text);
        return answer;
    }
};

}  // namespace transfer_test
