// What a transfer engine tells its user: the file under way, its progress, the message line and
// failure notices. The transfer dialogs show them; tests record them.
#pragma once

namespace transfer {

enum class Severity { warning, stop };

class Report {
public:
    virtual ~Report() = default;
    // A file begins: its name, the byte count back to 0 and the message line cleared; with a
    // known size (0 or more) the progress bar starts too.
    virtual void file_started(const char *name, long size) = 0;
    virtual void progress(long bytes, long size) = 0;          // size 0 or less: the count only
    virtual void message(const char *text) = 0;                // the message line; "" clears it
    virtual void failure(const char *title, const char *text, Severity severity) = 0;
};

// The message line is cleared again once more than 5 good packets followed the message.
class MessageLine {
public:
    void show(Report &report, const char *text, long packet);
    void packet_done(Report &report, long packet);
private:
    long shown_at_ = -1;
};

}  // namespace transfer
