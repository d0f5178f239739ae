// What orx-transfer shows of a transfer on standard error: one progress line rewritten as the
// bytes go, messages and notices as lines of their own, and the questions answered as the
// command line says.
#pragma once

#include <chrono>
#include <string>

#include "transfer/report.h"

// The progress line; whatever else is written first ends it, so that it never shares a line.
class ConsoleProgress {
public:
    void start(const std::string &name, long size);    // size 0 or less: no percentage
    void bytes(long count);                             // redrawn at most five times a second
    void line(const std::string &text);                 // a line of its own
    // Ends the line being rewritten with its latest figures, so that what follows (a message,
    // the next file, the shell's prompt) starts a line of its own.
    void finish_line();
private:
    void print(std::chrono::steady_clock::time_point now);
    std::string file_;
    bool line_open_ = false;         // a progress line was begun and not ended
    long bytes_ = 0, size_ = 0;
    std::chrono::steady_clock::time_point started_{}, last_{};
};

// --yes, --no and --overwrite. Nothing is replaced unless the user said so.
struct ConsoleAnswers {
    bool yes = false;                // --yes: every question is answered Yes (--no, the default: No)
    bool overwrite = false;          // --overwrite: an existing file may be replaced, --no or not
};

// A question about an existing file as the command line answers it. A resume is offered only
// with --yes; asked anyway, it is declined as an overwrite with --overwrite and cancelled otherwise,
// since its No would empty the file.
transfer::Answer console_answer(transfer::Question question, const ConsoleAnswers &answers);
// The button of a message box raised outside the report (the port, the services).
int console_box_answer(unsigned style, const ConsoleAnswers &answers);

class ConsoleReport : public transfer::Report {
public:
    ConsoleReport(ConsoleProgress &progress, ConsoleAnswers answers) : progress_(progress), answers_(answers) {}
    void file_started(const char *name, long size) override;
    void progress(long bytes, long size) override;
    void message(const char *text) override;
    void failure(const char *title, const char *text, transfer::Severity severity) override;
    transfer::Answer ask(transfer::Question question, const char *title, const char *text, bool with_cancel) override;
    bool offers_resume() const override { return answers_.yes; }
    // A box raised outside the report: shown as a notice and answered.
    int box(const char *title, const char *text, unsigned style);
    int box_answer(unsigned style) const { return console_box_answer(style, answers_); }
    void notice(const char *title, const char *text);      // "Title: text", or the text alone
private:
    ConsoleProgress &progress_;
    ConsoleAnswers answers_;
};
