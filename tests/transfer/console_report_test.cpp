// orx-transfer's console report: what --yes, --no and --overwrite answer, and what reaches
// standard error.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/window.h"
#include "tools/orx-transfer/console_report.h"

namespace {

using transfer::Answer;
using transfer::Question;

struct Options {
    const char *name;
    ConsoleAnswers answers;
};
// --yes and --no exclude each other on the command line (the last one counts).
constexpr Options option_sets[] = {
    {"none", {false, false}},         {"--yes", {true, false}},
    {"--no", {false, false}},         {"--overwrite", {false, true}},
    {"--yes --overwrite", {true, true}}, {"--no --overwrite", {false, true}},
};

TEST(ConsoleAnswers, QuestionsAboutAnExistingFile)
{
    // Per option set: overwrite, resume, overwrite after a failed resume. A resume's No empties
    // the file, so without --yes it is declined as an overwrite only where one is allowed.
    const Answer expected[][3] = {
        {Answer::no, Answer::cancel, Answer::no},  {Answer::yes, Answer::yes, Answer::yes},
        {Answer::no, Answer::cancel, Answer::no},  {Answer::yes, Answer::no, Answer::yes},
        {Answer::yes, Answer::yes, Answer::yes},   {Answer::yes, Answer::no, Answer::yes},
    };
    const Question questions[] = {Question::overwrite, Question::resume, Question::overwrite_after_failed_resume};
    for (size_t o = 0; o < std::size(option_sets); ++o)
        for (size_t q = 0; q < std::size(questions); ++q) {
            SCOPED_TRACE(std::string(option_sets[o].name) + ", question " + std::to_string(q));
            EXPECT_EQ(console_answer(questions[q], option_sets[o].answers), expected[o][q]);
        }
}

TEST(ConsoleAnswers, MessageBoxesOutsideTheReport)
{
    struct Case {
        unsigned style;
        int none, yes, no, overwrite;        // the answer without options, with --yes, --no, --overwrite
    };
    const Case cases[] = {
        {mb_ok | mb_icon_stop, id_ok, id_ok, id_ok, id_ok},
        {mb_yes_no | mb_icon_question, id_no, id_yes, id_no, id_yes},
        {mb_yes_no_cancel | mb_icon_question, id_no, id_yes, id_no, id_yes},
        {mb_ok_cancel, id_cancel, id_cancel, id_cancel, id_cancel},
        {mb_retry_cancel, id_cancel, id_cancel, id_cancel, id_cancel},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("style " + std::to_string(c.style));
        EXPECT_EQ(console_box_answer(c.style, option_sets[0].answers), c.none);
        EXPECT_EQ(console_box_answer(c.style, option_sets[1].answers), c.yes);
        EXPECT_EQ(console_box_answer(c.style, option_sets[2].answers), c.no);
        EXPECT_EQ(console_box_answer(c.style, option_sets[3].answers), c.overwrite);
    }
}

TEST(ConsoleReport, ResumeIsOfferedOnlyWithYes)
{
    ConsoleProgress progress;
    for (const auto &o : option_sets) {
        SCOPED_TRACE(o.name);
        EXPECT_EQ(ConsoleReport(progress, o.answers).offers_resume(), o.answers.yes);
    }
}

TEST(ConsoleReport, QuestionWithoutCancelIsAnsweredNo)
{
    ConsoleProgress progress;
    ConsoleReport report(progress, {});
    testing::internal::CaptureStderr();
    EXPECT_EQ(report.ask(Question::resume, "B-Plus", "Resume?", false), Answer::no);
    EXPECT_EQ(report.ask(Question::resume, "B-Plus", "Resume?", true), Answer::cancel);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "B-Plus: Resume?\nB-Plus: Resume?\n");
}

// Everything an engine reports, in order: the progress line is rewritten in place and ended
// before any other line; notices and questions are "Title: text"; an empty message is nothing.
TEST(ConsoleReport, StandardErrorLines)
{
    ConsoleProgress progress;
    ConsoleReport report(progress, {false, true});
    testing::internal::CaptureStderr();
    report.file_started("a.bin", 1000);
    report.progress(500, 1000);
    report.message("");
    report.message("Bad CRC");
    report.failure("Kermit", "Carrier Lost!", transfer::Severity::stop);
    report.failure("", "No title", transfer::Severity::warning);
    EXPECT_EQ(report.ask(Question::overwrite, "ZMODEM", "File exists. Overwrite?", false), Answer::yes);
    EXPECT_EQ(report.box("ORX", "Transmit Buffer Full!", mb_ok | mb_icon_exclamation), id_ok);
    progress.finish_line();
    const std::string err = testing::internal::GetCapturedStderr();

    // Figures of speed and time vary; the rest is exact.
    const std::string shape = std::regex_replace(err, std::regex(R"(\d+ B/s \d\d:\d\d)"), "R B/s T");
    EXPECT_EQ(shape, "\ra.bin: 500 bytes  50% R B/s T\ra.bin: 500 bytes  50% R B/s T\n"
                     "Bad CRC\n"
                     "Kermit: Carrier Lost!\nNo title\nZMODEM: File exists. Overwrite?\nORX: Transmit Buffer Full!\n");
}

}  // namespace
