// What a transfer engine tells its user: the file under way, its progress, the message line and
// failure notices, and what it asks about a file that exists already. The transfer dialogs show
// them, orx-transfer writes them to the console, tests record them.
#pragma once

namespace transfer {

enum class Severity { warning, stop };

// A file to receive exists: may it be replaced, or may the transfer go on from its end (resume)?
// overwrite_after_failed_resume: resuming was asked for and is not possible.
enum class Question { overwrite, resume, overwrite_after_failed_resume };
enum class Answer { yes, no, cancel };

class Report {
public:
    virtual ~Report() = default;
    // A file begins: its name, the byte count back to 0 and the message line cleared; with a
    // known size (0 or more) the progress bar starts too.
    virtual void file_started(const char *name, long size) = 0;
    virtual void progress(long bytes, long size) = 0;          // size 0 or less: the count only
    virtual void message(const char *text) = 0;                // the message line; "" clears it
    virtual void failure(const char *title, const char *text, Severity severity) = 0;
    // `text` is the question as the dialog shows it; with_cancel offers Cancel besides Yes and No.
    virtual Answer ask(Question question, const char *title, const char *text, bool with_cancel) = 0;
    // False: this user cannot be asked to resume (declining a resume empties the file), so an
    // engine asks the overwrite question instead, whose No keeps the file.
    virtual bool offers_resume() const { return true; }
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
