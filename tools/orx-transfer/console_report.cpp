// orx-transfer's progress line, notices and answers on the console.
#include "tools/orx-transfer/console_report.h"

#include <algorithm>
#include <cstdio>

#include "platform/window.h"

using transfer::Answer;
using transfer::Question;

void ConsoleProgress::start(const std::string &name, long size)
{
    finish_line();
    file_ = name;
    size_ = std::max(0L, size);
    bytes_ = 0;
    started_ = std::chrono::steady_clock::now();
}

void ConsoleProgress::bytes(long count)
{
    bytes_ = count;
    auto now = std::chrono::steady_clock::now();
    if (now - last_ > std::chrono::milliseconds(200))
        print(now);
}

void ConsoleProgress::line(const std::string &text)
{
    finish_line();
    std::fprintf(stderr, "%s\n", text.c_str());
}

void ConsoleProgress::finish_line()
{
    if (!line_open_)
        return;
    print(std::chrono::steady_clock::now());
    std::fputc('\n', stderr);
    line_open_ = false;
}

void ConsoleProgress::print(std::chrono::steady_clock::time_point now)
{
    last_ = now;
    double seconds = std::chrono::duration<double>(now - started_).count();
    line_open_ = true;
    std::fprintf(stderr, "\r%s: %ld bytes", file_.c_str(), bytes_);
    if (size_ > 0)
        std::fprintf(stderr, " %3ld%%", std::min(100L, bytes_ * 100 / size_));
    std::fprintf(stderr, " %.0f B/s %02d:%02d", seconds > 0 ? bytes_ / seconds : 0.0, int(seconds) / 60,
                 int(seconds) % 60);
    std::fflush(stderr);
}

Answer console_answer(Question question, const ConsoleAnswers &answers)
{
    if (answers.yes)
        return Answer::yes;
    if (question == Question::resume)
        return answers.overwrite ? Answer::no : Answer::cancel;
    return answers.overwrite ? Answer::yes : Answer::no;
}

int console_box_answer(unsigned style, const ConsoleAnswers &answers)
{
    const unsigned buttons = style & 0x0F;
    if (buttons != mb_yes_no && buttons != mb_yes_no_cancel)
        return buttons == mb_ok ? id_ok : id_cancel;
    return console_answer(Question::overwrite, answers) == Answer::yes ? id_yes : id_no;
}

void ConsoleReport::file_started(const char *name, long size) { progress_.start(name, size); }

void ConsoleReport::progress(long bytes, long) { progress_.bytes(bytes); }

void ConsoleReport::message(const char *text)
{
    if (*text)
        progress_.line(text);
}

void ConsoleReport::failure(const char *title, const char *text, transfer::Severity) { notice(title, text); }

Answer ConsoleReport::ask(Question question, const char *title, const char *text, bool with_cancel)
{
    notice(title, text);
    const Answer answer = console_answer(question, answers_);
    // Offered no Cancel, the question gets its No.
    return answer == Answer::cancel && !with_cancel ? Answer::no : answer;
}

int ConsoleReport::box(const char *title, const char *text, unsigned style)
{
    notice(title, text);
    return box_answer(style);
}

void ConsoleReport::notice(const char *title, const char *text)
{
    const std::string caption = title && *title ? std::string(title) + ": " : "";
    progress_.line(caption + (text ? text : ""));
}
