// The parser: 8-bit folding, C1 controls, text runs, sequence limits, display-controls mode.
#include <gtest/gtest.h>

#include "terminal/display.h"
#include "tests/terminal/support.h"

namespace {

struct Case { const char *name; std::string in, row0; int row = 0, col = -1; };

void check(const Case &c, TestTerminal &t)
{
    SCOPED_TRACE(c.name);
    t.feed(c.in);
    EXPECT_EQ(t.row(0), c.row0);
    if (c.col >= 0) {
        EXPECT_EQ(t.cursor_row(), c.row);
        EXPECT_EQ(t.cursor_col(), c.col);
    }
}

TEST(Parser, ByteStreamsVt200)
{
    const Case cases[] = {
        {"CAN abandons a sequence; the rest is text", "\x1b[12\x18" "3m", "3m"},
        {"SUB abandons it and shows the error glyph", "\x1b[12\x1a" "3m", "\u00a43m"},
        {"CUP then text", "\x1b[1;5Hab", "    ab", 0, 6},
        {"a new ESC abandons the sequence in progress", "\x1b[5\x1b[3Cx", "   x"},
        {"BEL inside a sequence rings and the sequence still acts", "\x1b[3\x07" "Cx", "   x"},
        {"CR inside a sequence is executed", "abc\x1b[\r2Cx", "abx"},
        {"8-bit CSI clears like ESC [", "junk\x9b" "2J", "", 0, 4},
        {"8-bit IND moves down", "a\x84" "b", "a", 1, 2},
        {"leading zeros are dropped", "\x1b[0003Cx", "   x"},
        {"17 parameters ignore the whole sequence", "\x1b[3;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;5Hx", "x"},
        {"unknown final bytes are ignored", "\x1b[5zx\x1b[?99hy", "xy"},
        {"DEL is ignored, Latin-1 is text", "a\x7f\xe9\x1b[\x7f" "2Cb", "a\u00e9  b"},
        {"intermediates wait for the final byte", "\x1b(0q\x1b(Bq", "\u2500q"},
    };
    for (const auto &c : cases) {
        TestTerminal t;
        check(c, t);
    }
}

TEST(Parser, SixteenParametersReachTheirHandler)
{
    TestTerminal t;
    t.feed("\x1b[3;1;1;1;1;1;1;1;1;1;1;1;1;1;1;5Hx");
    EXPECT_EQ(t.row(2), "x");
}

TEST(Parser, SevenBitLevelsStripTheEighthBit)
{
    const Case cases[] = {
        {"VT100: 0x9B becomes ESC and starts a sequence", "ab\x9b" "[2J", "", 0, 2},
        {"VT100: high letters come out as ASCII", "\xc1\xc2", "AB"},
    };
    for (const auto &c : cases) {
        TestTerminal t(vt100);
        check(c, t);
    }
}

TEST(Parser, IbmAndAnsiCharsetsShowEveryHighByte)
{
    TestTerminal t(vt200, charset_ibm);
    t.feed("a\x9b" "2J");
    EXPECT_EQ(t.cell(0, 1), Cell(0x9B));
    EXPECT_EQ(t.row(0).substr(2), "2J");
}

TEST(Parser, LongParametersKeepTheirFirstTwentyDigits)
{
    TestTerminal t;
    t.feed("\x1b[000000000000000000000000000002Cx");   // 30 zeros dropped, then 2
    EXPECT_EQ(t.row(0), "  x");
    t.feed("\r\x1b[1111111111111111111111111C");        // 25 digits: huge, clamped to the line
    EXPECT_EQ(t.cursor_col(), 79);
    EXPECT_EQ(t.state().csi_params[0], std::string(20, '1'));
}

TEST(Parser, OverlongSequencesAreAbandonedAtTheirBufferSize)
{
    TestTerminal t;
    std::string in = "\x1b[" + std::string(400, '1') + "Cab";
    t.feed(in);   // the sequence is dropped at 256 bytes; the rest of the digits are text
    EXPECT_EQ(t.state().escape_length, 0);
    EXPECT_EQ(t.row(1).substr(t.row(1).size() - 3), "Cab");
    std::string intermediates = "\x1b" + std::string(300, '!') + "x";
    t.feed(intermediates);
    EXPECT_EQ(t.state().escape_length, 0);
}

TEST(Parser, SequencesSplitAcrossFeedsStillAct)
{
    TestTerminal t;
    std::string in = "\x1b[2;3Hx\x1b[1mB";
    for (char c : in) t.feed(std::string(1, c));
    EXPECT_EQ(t.row(1), "  xB");
    EXPECT_EQ(t.cell(1, 3) & ATTR_BOLD, ATTR_BOLD);
}

// What a stream leaves: every row's text, attributes and colours, the cursor, the replies and
// what was printed (the printed text as one string: pieces of a run differ with the cuts).
std::string outcome(TestTerminal &t)
{
    std::string all;
    for (int r = 0; r < t.state().screen_rows; ++r)
        all += t.row(r) + "|" + row_attributes(r) + "|" + row_colours(r) + "\n";
    all += "cursor " + std::to_string(t.cursor_row()) + "," + std::to_string(t.cursor_col());
    all += " wrap " + std::to_string(t.state().wrap_pending) + " replies " + t.replies() + " printed ";
    for (const auto &p : t.printed()) {
        size_t quote = p.find('\'');
        all += p.rfind("text ", 0) == 0 && quote != std::string::npos ? p.substr(quote + 1, p.size() - quote - 2) : "<" + p + ">";
    }
    return all;
}

// Sequences in one piece take the parser's whole-sequence path, sequences cut into pieces the
// byte-by-byte one; both must act alike wherever the stream is cut.
TEST(Parser, AStreamActsAlikeInOnePieceAndCutAnywhere)
{
    struct Stream { const char *name; std::string bytes; int16_t level = vt200; bool utf8 = false; bool controls = false; };
    const Stream streams[] = {
        {"CUP, SGR and EL among text", "ab\x1b[3;7Hc\x1b[1;4;7md\x1b[0m\x1b[2;3H\x1b[Kx\x1b[12;34Hy\x1b[31;42mz"},
        {"empty, zero, leading-zero and huge parameters", "\x1b[;5Ha\x1b[0005;0010Hb\x1b[99999;99999Hc\x1b[;;;mD\x1b[0;0Hx"},
        {"leaders, intermediates and replies", "\x1b[?7l" + std::string(90, 'w') + "\x1b[?7h\x1b[>c\x1b[c\x1b[6n\x1b[1\"q*\x1b[0\"q\x1b[?2K"},
        {"17 parameters and unknown finals", "\x1b[1;2;3;4;5;6;7;8;9;1;2;3;4;5;6;7;8Hq\x1b[5zr\x1b[3;1;1;1;1;1;1;1;1;1;1;1;1;1;1;5Hs"},
        {"controls inside sequences", "\x1b[2\r;5Hx\x1b[3\x07" "Cy\x1b[4\x18" "Cz\x1b[\x1b[2;2Hv"},
        {"printer controller and auto print", "\x1b[5iab\x1b[1;2Hcd\x1b[4ief\x1b[?5igh\x1b[3;3Hij\r\n\x1b[?4ikl"},
        {"scrolling region and origin mode", "\x1b[5;10r\x1b[?6h\x1b[1;1Hin\x1b[20;1Hbottom\n\n\x1b[?6l\x1b[r\x1b[24;80Hend"},
        {"VT100 strips the eighth bit of parameters", "\x1b[\xb3;\xb5Hx\x9b" "2;2Hy", vt100},
        {"VT52: ESC [ is no sequence", "\x1b[1;1Hx\x1bY%%z", vt52},
        {"UTF-8 text around sequences", "\xc3\xa9\x1b[2;2H\xc3\xbc\x1b[1m\xe2\x94\x80\x1b[m\xc3", vt200, true},
        {"display controls", "a\x1b[1;5Hb\x1b[mc", vt200, false, true},
    };
    for (const auto &s : streams) {
        SCOPED_TRACE(s.name);
        auto run = [&s](size_t cut) {
            TestTerminal t(s.level);
            settings.utf8 = s.utf8;
            t.state().display_controls = s.controls;
            if (cut == 0) {
                for (char c : s.bytes) t.feed(std::string(1, c));
            } else {
                t.feed(std::string_view(s.bytes).substr(0, cut));
                t.feed(std::string_view(s.bytes).substr(cut));
            }
            return outcome(t);
        };
        const std::string byte_by_byte = run(0);
        for (size_t cut = 1; cut <= s.bytes.size(); ++cut) {
            SCOPED_TRACE(cut);
            ASSERT_EQ(run(cut), byte_by_byte);
        }
    }
}

struct RunRecorder : TerminalDisplay {
    std::vector<std::pair<int, int>> runs;   // (col, count)
    int hidden = 0;
    void text_written(int, int col, int count) override { runs.emplace_back(col, count); }
    void caret_shown(bool shown) override { hidden += shown ? -1 : 1; }
};

TEST(Parser, TextRunsEndAtTheRightMarginAndTheCaretIsHiddenOncePerChunk)
{
    TestTerminal t;
    RunRecorder rec;
    set_terminal_display(&rec);
    t.feed(std::string(200, 'x'));
    EXPECT_EQ(rec.hidden, 0);
    t.feed("\x1b[");            // incomplete: the caret stays hidden across calls
    EXPECT_EQ(rec.hidden, 1);
    t.feed("m");
    EXPECT_EQ(rec.hidden, 0);
    set_terminal_display(nullptr);
    // 80 to the margin, then the wrapped first character alone, then up to the margin again.
    ASSERT_GE(rec.runs.size(), 3u);
    EXPECT_EQ(rec.runs[0], std::make_pair(0, 80));
    EXPECT_EQ(rec.runs[1], std::make_pair(0, 1));
    EXPECT_EQ(rec.runs[2], std::make_pair(1, 79));
    int total = 0;
    for (auto &r : rec.runs) total += r.second;
    EXPECT_EQ(total, 200);
    EXPECT_EQ(t.row(2), std::string(40, 'x'));
}

TEST(Parser, DisplayControlsShowsCaretForms)
{
    const Case cases[] = {
        {"CR LF show both and move to the next line once", "a\r\nb", "a^M^J", 1, 1},
        {"ESC [ A shows and does not move", "\x1b[A", "^[[A", 0, 4},
        {"8-bit CSI shows as ^[", "\x9b" "A", "^[[A", 0, 4},
    };
    for (const auto &c : cases) {
        TestTerminal t;
        t.state().display_controls = true;
        check(c, t);
    }
    TestTerminal t;
    t.state().display_controls = true;
    t.feed("a\r\nb");
    EXPECT_EQ(t.row(1), "b");
}

TEST(Parser, AnyByteStreamKeepsTheStateInRange)
{
    // A deterministic stream of noise with many ESC, CSI and DCS starts.
    uint32_t seed = 12345;
    std::string noise;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1103515245 + 12345;
        uint8_t b = uint8_t(seed >> 16);
        if ((seed >> 8) % 7 == 0) b = 0x1b;
        noise += char(b);
    }
    for (int16_t level : {vt200, vt100, vt52}) {
        TestTerminal t(level);
        t.feed(noise);
        const TerminalState &s = t.state();
        EXPECT_GE(s.cursor_row, 0);
        EXPECT_LT(s.cursor_row, s.screen_rows);
        EXPECT_LT(s.cursor_col, s.screen_cols);
        EXPECT_LT(s.top_margin, s.bottom_margin);
        EXPECT_LT(s.bottom_margin, s.screen_rows);
        EXPECT_LE(s.dcs_length, 512);
    }
}

}  // namespace
