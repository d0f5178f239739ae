// Configuration files: the reader line by line, resets and start-up-only keys, colours, the
// writer's exact output and a write-then-read round trip, the title and the file lookup.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "config/load.h"
#include "config/writer.h"
#include "platform/headless/headless.h"
#include "serial/line_speed.h"
#include "settings/settings.h"
#include "terminal/colours.h"
#include "terminal/state.h"

namespace {

// Loads the text into the global settings by way of an in-memory stream. Nothing is reset here
// first, so two calls in a row stand for one configuration file read after another.
void load_text(const std::string &text)
{
    std::string buffer = text;   // fmemopen wants a non-empty writable buffer
    buffer.push_back(0);
    // The length leaves out the added zero, so "name=last" is a stream of exactly nine bytes and
    // the reader meets the end of file right after the t. Only the empty text passes 1.
    std::FILE *f = fmemopen(buffer.data(), text.size() ? text.size() : 1, "rb");
    // A failed ASSERT returns from this helper alone, and the calling test carries on. ASSERT also
    // needs a void function, which is why the helper returns nothing.
    ASSERT_NE(f, nullptr);
    if (text.empty())
        std::fgetc(f);           // a one-byte stream read past: nothing is left
    load_settings(f);
}

// Collects what write_settings produces in a string. The function returns a value, so it has to
// check with EXPECT, as ASSERT does not compile here.
std::string written(int open_port, const Dcb &line)
{
    char *data = nullptr;
    size_t size = 0;
    std::FILE *f = open_memstream(&data, &size);
    EXPECT_TRUE(write_settings(f, open_port, line));
    // The close must come before data and size are used: open_memstream brings them up to date
    // only on a flush or close. The buffer then belongs to the caller and is freed after the copy.
    std::fclose(f);
    std::string text(data, size);
    std::free(data);
    return text;
}

// Puts the globals that the reader and the writer work on into a known state. Loading changes them
// in place, so a test that loads several independent files has to call SetUp again between them.
class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = default_settings();
        // The two colours and the text attributes live outside Settings, so assigning the defaults
        // does not touch them. Colours are 0xRRGGBB, here black on white.
        fg_colour = 0x000000;
        bg_colour = 0xFFFFFF;
        terminal_state.sgr_attr = 0;
    }
};

// Longer than what the fields tested with it keep, for instance 63 characters for init and 20 for
// dialprefix.
const std::string long_text(100, 'x');

// Each row holds a whole configuration file and a check on the settings it leaves behind. Where a
// row writes the same key twice, the first line sets a value that the second must replace or leave
// alone: bits=7 then bits=5 has to end at 8, while kstream=ON then an unknown word has to stay on.
TEST_F(ConfigFile, LinesAndTheirEffects)
{
    const struct {
        const char *name;
        std::string text;
        std::function<void(const Settings &)> check;
    } cases[] = {
        {"a blank after the value stays in the name", "name=Host A \n",
         [](const Settings &s) { EXPECT_STREQ(s.name, "Host A "); }},
        {"a blank before = makes the key unknown", "name =x\nlogin =y\n",
         [](const Settings &s) { EXPECT_STREQ(s.name, ""); EXPECT_STREQ(s.login, ""); }},
        {"keys and words ignore case; the first = splits", "NaMe=a=b\nBELL=OFF\n",
         [](const Settings &s) { EXPECT_STREQ(s.name, "a=b"); EXPECT_EQ(s.bell, 0); }},
        {"a word followed by a blank is not that word", "parity=odd\nparity=none \n",
         [](const Settings &s) { EXPECT_EQ(s.parity, 1); }},
        {"parity words", "parity=SPACE\n", [](const Settings &s) { EXPECT_EQ(s.parity, 4); }},
        {"the last occurrence wins", "parity=even\nbaud=300\nbaud=1200\n",
         [](const Settings &s) { EXPECT_EQ(s.parity, 2); EXPECT_EQ(s.baud, 1200); }},
        {"baud 2000 rounds up to 2400", "baud=2000\n", [](const Settings &s) { EXPECT_EQ(s.baud, 2400); }},
        {"baud 100 gives 300", "baud=100\n", [](const Settings &s) { EXPECT_EQ(s.baud, 300); }},
        {"baud above 4800 gives 9600", "baud=5000\n", [](const Settings &s) { EXPECT_EQ(s.baud, 9600); }},
        {"baud 14400 gives 9600", "baud=14400\n", [](const Settings &s) { EXPECT_EQ(s.baud, 9600); }},
        {"baud not a number gives 300", "baud=fast\n", [](const Settings &s) { EXPECT_EQ(s.baud, 300); }},
        {"fast standard speeds are kept", "baud=115200\n",
         [](const Settings &s) { EXPECT_EQ(line_speed(s.baud), 115200); }},
        {"a huge number does not wrap round", "baud=99999999999999999999\n",
         [](const Settings &s) { EXPECT_EQ(s.baud, 9600); }},
        {"bits 5 gives 8, 7 gives 7", "bits=7\nstop=2\nport=2\n",
         [](const Settings &s) { EXPECT_EQ(s.bits, 7); EXPECT_EQ(s.stop, 2); EXPECT_EQ(s.port, 2); }},
        {"bits 5 gives 8", "bits=7\nbits=5\n", [](const Settings &s) { EXPECT_EQ(s.bits, 8); }},
        {"port and stop ignore other values", "port=3\nstop=3\n",
         [](const Settings &s) { EXPECT_EQ(s.port, 1); EXPECT_EQ(s.stop, 0); }},
        {"flow by its first letter", "flow=cts\n", [](const Settings &s) { EXPECT_EQ(s.flow, 1); }},
        {"flow ignores other letters", "flow=none\nflow=rts\n", [](const Settings &s) { EXPECT_EQ(s.flow, 2); }},
        {"dialmax 0 gives 5, dialwait 5 gives 15", "dialmax=0\ndialwait=5\n",
         [](const Settings &s) { EXPECT_EQ(s.dialmax, 5); EXPECT_EQ(s.dialwait, 15); }},
        {"numbers skip leading blanks and stop at a non-digit", "dialmax=  12x3\ndialwait=60s\n",
         [](const Settings &s) { EXPECT_EQ(s.dialmax, 12); EXPECT_EQ(s.dialwait, 60); }},
        {"blocksize keeps only 128 and 1024", "blocksize=1024\n", [](const Settings &s) { EXPECT_EQ(s.blocksize, 1024); }},
        {"blocksize 512 gives 0", "blocksize=128\nblocksize=512\n", [](const Settings &s) { EXPECT_EQ(s.blocksize, 0); }},
        {"kstream words; another word changes nothing", "kstream=ON\nkstream=sometimes\n",
         [](const Settings &s) { EXPECT_EQ(s.kstream, kstream_on); }},
        {"eleven phones fill ten entries; an empty one changes nothing",
         "phone=\nphone=0\nphone=1\nphone=2\nphone=3\nphone=4\nphone=5\nphone=6\nphone=7\nphone=8\nphone=9\nphone=10\n",
         [](const Settings &s) {
             // Entry i must hold the text of i. An empty first line that used up a slot would
             // shift the list by one, and an eleventh number that replaced an old one would show
             // up as "10".
             for (int i = 0; i < phone_count; ++i)
                 EXPECT_EQ(std::string(s.phone[i]), std::to_string(i));
         }},
        {"protocol by its first letter", "protocol=Xyz\n", [](const Settings &s) { EXPECT_EQ(s.protocol, 1); }},
        {"protocol B is none", "protocol=zmodem\nprotocol=B-Plus\n", [](const Settings &s) { EXPECT_EQ(s.protocol, -1); }},
        {"terminal words and numbers", "terminal=52\n", [](const Settings &s) { EXPECT_EQ(s.terminal, 2); }},
        {"terminal ignores others", "terminal=vt100\nterminal=vt320\n", [](const Settings &s) { EXPECT_EQ(s.terminal, 1); }},
        {"scroll: smooth or else jump", "scroll=smooth\n", [](const Settings &s) { EXPECT_EQ(s.scroll, 1); }},
        {"on/off words", "bell=off\nwrap=off\necho=on\nhello=off\n",
         [](const Settings &s) {
             EXPECT_EQ(s.bell, 0); EXPECT_EQ(s.wrap, 0); EXPECT_EQ(s.echo, 1); EXPECT_EQ(s.hello, 0);
         }},
        {"word keys", "backsp=BS\ncharset=ansi\nscreen=Inverse\nenter=CR\n",
         [](const Settings &s) { EXPECT_EQ(s.backsp, 8); EXPECT_EQ(s.charset, 2); EXPECT_EQ(s.screen, 1); }},
        {"winpos: four digits each, other characters skipped", "winpos=12345,x6y7\n",
         [](const Settings &s) { EXPECT_EQ(s.winpos_x, 1234); EXPECT_EQ(s.winpos_y, 67); }},
        {"winpos: a coordinate without digits is kept", "winpos=,50\n",
         [](const Settings &s) { EXPECT_EQ(s.winpos_x, 10); EXPECT_EQ(s.winpos_y, 50); }},
        {"winpos without a comma sets x only", "winpos=300\n",
         [](const Settings &s) { EXPECT_EQ(s.winpos_x, 300); EXPECT_EQ(s.winpos_y, 10); }},
        {"function keys by number, F10 and F1 apart", "f10=ten\nF1=one\nf12=\n",
         [](const Settings &s) {
             // F10 is fkey[9] and F1 is fkey[0], one less than the number in the key. A reader
             // that compared only the start of the key would take f10 for f1 and leave fkey[9]
             // empty.
             EXPECT_STREQ(s.fkey[9], "ten"); EXPECT_STREQ(s.fkey[0], "one"); EXPECT_STREQ(s.fkey[11], "");
         }},
        {"CR LF, tabs and bytes above 127 are as if absent", "na\tme=A\xe9" "B\x01\r\nlog\xffin=x.scr\r\n",
         [](const Settings &s) { EXPECT_STREQ(s.name, "AB"); EXPECT_STREQ(s.login, "x.scr"); }},
        {"over-long values are cut to their fields; the next line still counts",
         "name=" + long_text + "\nf1=" + long_text + "\nanswerback=" + long_text + "\nlogin=ok\n",
         [](const Settings &s) {
             // The length constants count characters without the closing zero, so the whole stored
             // string is compared.
             EXPECT_EQ(std::string(s.name), std::string(name_len, 'x'));
             EXPECT_EQ(std::string(s.fkey[0]), std::string(fkey_len, 'x'));
             EXPECT_EQ(std::string(s.answerback), std::string(answerback_len, 'x'));
             // The reader has to drop the rest of an over-long line up to its line feed. If the
             // remainder were taken as the start of the next line, login=ok would no longer be
             // recognised.
             EXPECT_STREQ(s.login, "ok");
         }},
        {"a line keeps 80 characters and a value 63", "init=" + long_text + "\n",
         [](const Settings &s) { EXPECT_EQ(std::string(s.init), std::string(63, 'x')); }},
        {"dialprefix and dialsuffix keep 20 and 8 characters", "dialprefix=" + long_text + "\ndialsuffix=123456789\n",
         [](const Settings &s) {
             EXPECT_EQ(std::string(s.dialprefix), std::string(20, 'x')); EXPECT_STREQ(s.dialsuffix, "12345678");
         }},
        {"lines without =, unknown and too long keys are ignored", "just a comment\ndialmaxx=3\nname\n",
         [](const Settings &s) { EXPECT_EQ(s.dialmax, 30); EXPECT_STREQ(s.name, ""); }},
        {"a last line without a line feed counts", "bell=on\nname=last",
         [](const Settings &s) { EXPECT_STREQ(s.name, "last"); }},
        {"start-up-only keys in the first file", "init=ATZ\ndialmethod=PULSE\ndialprefix=9,\ndialsuffix=;\n"
                                                 "hangup=hardware\nkeyboard=unenhanced\nkeypad=IBM\n",
         [](const Settings &s) {
             // The words map to small codes: pulse is 1 and tone 0, hardware 0 and software 1,
             // unenhanced 1 and enhanced 0, ibm 1 and dec 0. The other word of each pair is
             // checked in StartupOnlyKeysAreIgnoredAfterTheFirstFile.
             EXPECT_STREQ(s.init, "ATZ"); EXPECT_EQ(s.dialmethod, 1); EXPECT_STREQ(s.dialprefix, "9,");
             EXPECT_STREQ(s.dialsuffix, ";"); EXPECT_EQ(s.hangup, 0); EXPECT_EQ(s.keyboard, 1);
             EXPECT_EQ(s.keypad, 1);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework calls SetUp once per test, not once per row. Without this call the first
        // row would leave startup_loaded set, later rows would have their start-up-only keys
        // ignored, and a kept value such as baud would leak into the next row.
        SetUp();
        load_text(c.text);
        c.check(settings);
        // Any load sets the flag, even that of a file without a single known key. From then on the
        // start-up-only keys are closed.
        EXPECT_TRUE(settings.startup_loaded);
    }
}

// The first load moves the fields away from their defaults, the second is empty. What belongs to
// one host goes back to its default, while init and the line settings stay as the first file left
// them.
TEST_F(ConfigFile, EveryLoadResetsItsFieldsAndKeepsTheOthers)
{
    load_text("init=ATZ\nbaud=9600\nparity=even\nname=global\nphone=1\nf3=x\nanswerback=ab\nlogin=l\n"
              "wrap=off\necho=on\nbell=off\ncharset=ibm\nscroll=smooth\ndialmax=3\ndialwait=20\n"
              "protocol=k\nblocksize=128\n");
    // The selection mark and the text attributes have no key in the file loaded above, so they are
    // set by hand to show that a load clears them too.
    settings.phone_selected[0] = true;
    terminal_state.sgr_attr = ATTR_BOLD | ATTR_REVERSE;
    // With no keys in the file, a change seen below can only come from the reset at the start of
    // the load.
    load_text("");
    const Settings &s = settings;
    EXPECT_STREQ(s.name, "");
    EXPECT_STREQ(s.phone[0], "");
    EXPECT_FALSE(s.phone_selected[0]);
    EXPECT_STREQ(s.fkey[2], "");
    EXPECT_STREQ(s.answerback, "");
    EXPECT_STREQ(s.login, "");
    EXPECT_EQ(terminal_state.sgr_attr, 0);
    // The reset value is on, although default_settings has wrap off, as the writer test shows with
    // its wrap=off. The reset is therefore not a plain copy of the defaults.
    EXPECT_EQ(s.wrap, 1);
    EXPECT_EQ(s.echo, 0);
    EXPECT_EQ(s.bell, 1);
    EXPECT_EQ(s.charset, 0);
    EXPECT_EQ(s.scroll, 0);
    EXPECT_EQ(s.dialmax, 30);
    EXPECT_EQ(s.dialwait, 40);
    // No protocol is -1, because 0 is a protocol of its own that the round-trip test writes and
    // reads back.
    EXPECT_EQ(s.protocol, -1);
    EXPECT_EQ(s.blocksize, 0);
    // These three survive the load: init because only the first file may set it, baud and parity
    // because they change only when a file names them.
    EXPECT_STREQ(s.init, "ATZ");
    EXPECT_EQ(s.baud, 9600);
    EXPECT_EQ(s.parity, 2);
}

// The second file gives the opposite or a different value for each start-up-only key, so one that
// was wrongly accepted would show.
TEST_F(ConfigFile, StartupOnlyKeysAreIgnoredAfterTheFirstFile)
{
    load_text("init=ATZ\ndialmethod=tone\ndialprefix=9\ndialsuffix=;\nhangup=software\n"
              "keyboard=enhanced\nkeypad=dec\n");
    load_text("init=AT&F\ndialmethod=pulse\ndialprefix=8\ndialsuffix=!\nhangup=hardware\n"
              "keyboard=unenhanced\nkeypad=ibm\nname=host\n");
    const Settings &s = settings;
    EXPECT_STREQ(s.init, "ATZ");
    EXPECT_EQ(s.dialmethod, 0);
    EXPECT_STREQ(s.dialprefix, "9");
    EXPECT_STREQ(s.dialsuffix, ";");
    EXPECT_EQ(s.hangup, 1);
    EXPECT_EQ(s.keyboard, 0);
    EXPECT_EQ(s.keypad, 0);
    // Proves that the second file was read at all; otherwise the unchanged values above would mean
    // nothing.
    EXPECT_STREQ(s.name, "host");
}

// Unlike most per-host fields, the colours are not reset by a load: a file that names one colour
// leaves the other as it was.
TEST_F(ConfigFile, ColoursChangeOnlyWhenNamed)
{
    const struct { const char *name, *text; uint32_t fg, bg; } cases[] = {
        {"neither colour", "name=x\n", 0x000000, 0xFFFFFF},
        {"text colour alone", "forecolor=BLUE\n", 0x0000FF, 0xFFFFFF},
        {"background alone", "backcolor=red\n", 0x000000, 0xFF0000},
        {"both", "forecolor=white\nbackcolor=black\n", 0xFFFFFF, 0x000000},
        {"an unknown name changes nothing", "forecolor=pink\nbackcolor=white \n", 0x000000, 0xFFFFFF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Back to black on white, as the colours set by one row would otherwise carry over into
        // the next.
        SetUp();
        load_text(c.text);
        EXPECT_EQ(fg_colour, c.fg);
        EXPECT_EQ(bg_colour, c.bg);
    }
}

// Compares the complete output, so a new key or a changed order has to be entered here as well.
// Start-up-only keys such as init are not written.
TEST_F(ConfigFile, WriterOutputInOrder)
{
    std::snprintf(settings.phone[0], sizeof settings.phone[0], "555-1234");
    // The writer stops at the first empty phone entry. Entry 1 is empty, so this number must not
    // appear in the output.
    std::snprintf(settings.phone[2], sizeof settings.phone[2], "after a gap");
    // Function keys have no such stop: all twelve lines are written, the empty ones too, which
    // keeps each text with its own key.
    std::snprintf(settings.fkey[9], sizeof settings.fkey[9], "ten");
    settings.protocol = 3;
    fg_colour = 0x00007F;     // blue, however dark
    // The colour name for full red and green is brown, as the expected backcolor line shows.
    bg_colour = 0xFFFF00;
    Dcb line;
    // Port, speed, bits, parity and stop bits come from the arguments, not from settings. That is
    // why port=2 is expected although the default port is 1.
    line.baud_rate = 9600;
    line.byte_size = 7;
    line.parity = 3;          // mark has no word of its own
    line.stop_bits = 1;
    EXPECT_EQ(written(2, line),
              "name=\r\nhello=on\r\nphone=555-1234\r\ndialmax=30\r\ndialwait=40\r\nanswerback=\r\n"
              "login=\r\nport=2\r\nbaud=9600\r\nbits=7\r\nparity=none\r\nstop=1\r\nflow=xon\r\n"
              "backsp=DEL\r\necho=off\r\nbell=on\r\nwrap=off\r\nterminal=VT200\r\nwinpos=10,10\r\n"
              "screen=normal\r\nforecolor=blue\r\nbackcolor=brown\r\ncharset=DEC\r\nprotocol=ZMODEM\r\n"
              "blocksize=0\r\nf1=\r\nf2=\r\nf3=\r\nf4=\r\nf5=\r\nf6=\r\nf7=\r\nf8=\r\nf9=\r\nf10=ten\r\n"
              "f11=\r\nf12=\r\nautostart=on\r\nkstream=auto\r\nutf8=off\r\ncolours=window\r\n");
}

// Writes settings that differ from what a load resets to, wipes them, and reads the text back. A
// key lost on either side would leave the reset value and fail its comparison.
TEST_F(ConfigFile, WrittenThenReadGivesTheSameSettings)
{
    Settings &s = settings;
    // The name holds an equals sign and ends in a blank, so it only survives if the reader splits
    // at the first = and keeps trailing blanks.
    std::snprintf(s.name, sizeof s.name, "Host = one ");
    s.hello = 0;
    // Every entry is filled, since a gap would end the written list early.
    for (int i = 0; i < phone_count; ++i)
        std::snprintf(s.phone[i], sizeof s.phone[i], "9,555-%04d", i);
    s.dialmax = 7;
    s.dialwait = 90;
    std::snprintf(s.answerback, sizeof s.answerback, "answer back");
    std::snprintf(s.login, sizeof s.login, "login.scr");
    s.flow = 1;
    s.backsp = 8;
    s.echo = 1;
    s.bell = 0;
    // Off is also what default_settings gives, but a load resets wrap to on, so a missing wrap
    // line would still be noticed.
    s.wrap = 0;
    s.terminal = 2;
    s.winpos_x = 123;
    s.winpos_y = 456;
    s.screen = 1;
    s.charset = 1;
    s.protocol = 0;
    s.blocksize = 1024;
    s.kstream = kstream_off;
    s.utf8 = 1;
    s.colours = 1;
    // The first key gets "^[[11~ key 1". The ^[ is two printable characters here, not an escape
    // byte, which matters because the reader drops control characters.
    for (int i = 0; i < fkey_count; ++i)
        std::snprintf(s.fkey[i], sizeof s.fkey[i], "^[[%d~ key %d", i + 11, i + 1);
    set_colours(cyan, magenta);
    // A copy is needed, since s is a reference to the global that is overwritten below.
    const Settings before = s;
    const uint32_t fg = fg_colour, bg = bg_colour;
    Dcb line;
    line.baud_rate = 4800;
    line.byte_size = 7;
    line.parity = 2;
    line.stop_bits = 2;
    const std::string text = written(2, line);

    settings = default_settings();
    // Makes the load behave like that of a later file, so the written text has to do without the
    // start-up-only keys.
    settings.startup_loaded = true;
    // A load leaves colours alone that the file does not name. Without this change a missing
    // colour line would go unseen.
    set_colours(black, white);
    load_text(text);
    EXPECT_STREQ(s.name, before.name);
    EXPECT_EQ(s.hello, before.hello);
    for (int i = 0; i < phone_count; ++i)
        EXPECT_STREQ(s.phone[i], before.phone[i]);
    EXPECT_EQ(s.dialmax, before.dialmax);
    EXPECT_EQ(s.dialwait, before.dialwait);
    EXPECT_STREQ(s.answerback, before.answerback);
    EXPECT_STREQ(s.login, before.login);
    // The line settings are compared with the values put into the Dcb, as before still holds what
    // settings had and the writer does not use that.
    EXPECT_EQ(s.port, 2);
    EXPECT_EQ(s.baud, 4800);
    EXPECT_EQ(s.bits, 7);
    EXPECT_EQ(s.parity, 2);
    EXPECT_EQ(s.stop, 2);
    EXPECT_EQ(s.flow, before.flow);
    EXPECT_EQ(s.backsp, before.backsp);
    EXPECT_EQ(s.echo, before.echo);
    EXPECT_EQ(s.bell, before.bell);
    EXPECT_EQ(s.wrap, before.wrap);
    EXPECT_EQ(s.terminal, before.terminal);
    EXPECT_EQ(s.winpos_x, before.winpos_x);
    EXPECT_EQ(s.winpos_y, before.winpos_y);
    EXPECT_EQ(s.screen, before.screen);
    EXPECT_EQ(s.charset, before.charset);
    EXPECT_EQ(s.protocol, before.protocol);
    EXPECT_EQ(s.blocksize, before.blocksize);
    EXPECT_EQ(s.kstream, before.kstream);
    EXPECT_EQ(s.utf8, 1);
    EXPECT_EQ(s.colours, 1);
    for (int i = 0; i < fkey_count; ++i)
        EXPECT_STREQ(s.fkey[i], before.fkey[i]);
    EXPECT_EQ(fg_colour, fg);
    EXPECT_EQ(bg_colour, bg);
}

// On Linux /dev/full opens normally but fails each write as if the disk were full.
TEST_F(ConfigFile, WriterReportsAFailedWrite)
{
    std::FILE *full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Unbuffered, so the error reaches write_settings while it writes. With a buffer, the short
    // output could fit in memory and fail only when the stream is closed. setvbuf has to come
    // before any other use of the stream.
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_FALSE(write_settings(full, 1, Dcb{}));
    std::fclose(full);
}

TEST(WindowTitle, NameElseFileElseProgramAlone)
{
    headless::reset();
    // Created without a title, so the text checked below can only come from set_window_title.
    const Window w = create_main_window("", default_window_proc, 0, 0, 100, 100);
    const struct { const char *name, *file, *title; } cases[] = {
        {"", "", "WinORX"},
        {"", "HOST.VT", "WinORX - HOST.VT"},
        {"Big Host ", "HOST.VT", "WinORX - Big Host "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        // Both fields are written in each pass, so nothing is left from the row before. The blank
        // at the end of "Big Host " must reach the title.
        std::snprintf(settings.name, sizeof settings.name, "%s", c.name);
        std::snprintf(settings.config_file, sizeof settings.config_file, "%s", c.file);
        set_window_title(w);
        EXPECT_EQ(get_window_text(w), c.title);
    }
}

TEST(FileLookup, ExactNameElseAnotherCaseInTheSameDirectory)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(testing::TempDir()) / "orx_lookup";
    // The directory name is fixed, so leftovers of an interrupted run are cleared first.
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // lookup starts.
    std::ofstream(dir / "orx.glb") << "name=x\n";
    std::ofstream(dir / "sub" / "default.VT") << "\n";
    std::ofstream(dir / "Exact.vt") << "\n";
    // The result carries the spelling found on disk, not the one asked for.
    EXPECT_EQ(find_file_ignoring_case((dir / "ORX.GLB").string()), (dir / "orx.glb").string());
    EXPECT_EQ(find_file_ignoring_case((dir / "Exact.vt").string()), (dir / "Exact.vt").string());
    EXPECT_EQ(find_file_ignoring_case((dir / "default.vt").string()), "");   // only in sub/
    EXPECT_EQ(find_file_ignoring_case((dir / "sub" / "DEFAULT.vt").string()), (dir / "sub" / "default.VT").string());
    // A directory that does not exist gives an empty string like a missing file, not an exception.
    EXPECT_EQ(find_file_ignoring_case((dir / "none" / "ORX.GLB").string()), "");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    // A bare name is looked up in the current directory and comes back bare, without "./" in
    // front.
    EXPECT_EQ(find_file_ignoring_case("ORX.GLB"), "orx.glb");
    // The current directory belongs to the whole process, so it is put back before the directory
    // is deleted.
    fs::current_path(cwd);
    fs::remove_all(dir);
}

}  // namespace
