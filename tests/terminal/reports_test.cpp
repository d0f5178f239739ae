// Replies, conformance levels, resets, user-defined keys and the printer modes.
#include <gtest/gtest.h>

#include "terminal/display.h"
#include "terminal/host.h"
#include "terminal/reports.h"
#include "tests/terminal/support.h"

namespace {

TEST(Reports, RepliesByLevelAndPrefix)
{
    const struct { const char *name; int16_t level; std::string in, replies; } cases[] = {
        {"DA at VT200", vt200, "\x1b[c\x1b[0c\x1bZ", "\x1b[?62;1;2;6;8;9c\x1b[?62;1;2;6;8;9c\x1b[?62;1;2;6;8;9c"},
        {"DA at VT100", vt100, "\x1b[c", "\x1b[?1;2c"},
        {"secondary DA", vt200, "\x1b[>c\x1b[>0c\x1b[>1c", "\x1b[>1;10;0c\x1b[>1;10;0c"},
        {"secondary DA at VT100 is not answered", vt100, "\x1b[>c", ""},
        {"operating status", vt200, "\x1b[5n\x1b[0005n", "\x1b[0n\x1b[0n"},
        {"cursor position", vt200, "\x1b[5;10H\x1b[6n", "\x1b[5;10R"},
        {"cursor position in origin mode counts from the screen", vt200, "\x1b[4;20r\x1b[?6h\x1b[2;10H\x1b[6n", "\x1b[5;10R"},
        {"printer, keys and keyboard status", vt200, "\x1b[?15n\x1b[?25n\x1b[?26n", "\x1b[?10n\x1b[?20n\x1b[?27;1n"},
        {"other status requests get no reply", vt200, "\x1b[7n\x1b[?6n\x1b[15n", ""},
        {"S8C1T makes replies 8-bit", vt200, "\x1b G\x1b[c", "\x9b?62;1;2;6;8;9c"},
        {"S7C1T returns to 7-bit", vt200, "\x1b G\x1b F\x1b[c", "\x1b[?62;1;2;6;8;9c"},
        {"DECSCL 62;1 answers with ESC [ again", vt200, "\x1b G\x1b[62;1\"p\x1b[c", "\x1b[?62;1;2;6;8;9c"},
        {"DECSCL 62 without a second parameter is 8-bit", vt200, "\x1b[62\"p\x1b[5n", "\x9b" "0n"},
        {"DECSCL 61 makes DA answer as a VT100", vt200, "\x1b[61\"p\x1b[c", "\x1b[?1;2c"},
        {"DECSCL 62 from VT100", vt100, "\x1b[62;1\"p\x1b[c", "\x1b[?62;1;2;6;8;9c"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so a level set by DECSCL or a reply width set by S8C1T does not
        // carry over to the next one.
        TestTerminal t(c.level);
        t.feed(c.in);
        EXPECT_EQ(t.replies(), c.replies);
    }
}

TEST(Reports, Decscl61SoftResets)
{
    TestTerminal t;
    t.feed("\x1b[4h\x1b[3;10r\x1b[61\"p");
    EXPECT_EQ(settings.terminal, vt100);
    // The fixture starts with wrap at 1, so a 0 here must come from the reset.
    EXPECT_EQ(settings.wrap, 0);
    EXPECT_FALSE(t.state().insert_mode);
    // Margins count from 0: 23 is the last of the 24 lines.
    EXPECT_EQ(t.state().bottom_margin, 23);
}

// Kept at namespace scope so that the hook's lambda can count without a capture.
int identifications = 0;

TEST(Reports, BplusIdentificationOnlyWhileEnabled)
{
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "B-Plus on" : "B-Plus off");
        TestTerminal t;
        identifications = 0;
        terminal_hooks.bplus_identify = [] { ++identifications; };
        t.state().bplus_enabled = enabled;
        t.feed("\x1bI\x1b[1I");
        EXPECT_EQ(identifications, enabled ? 1 : 0);
        // The hook is global and outlives the terminal, so it is removed before other tests run.
        terminal_hooks.bplus_identify = nullptr;
    }
}

TEST(Reports, UserDefinedKeys)
{
    // A definition is Pc;Pl | key/hex;key/hex, closed by ST. In 17/4142 the pairs 41 and 42 give
    // "AB" for key 17, which is F6; 18 is F7. In 17/41424 the last 4 has no partner and is
    // dropped. The status column shows the lock: 20 while keys may be defined, 21 once a Pl of 0
    // has locked them.
    const struct { const char *name; std::string in; std::string f6, f7; std::string status; } cases[] = {
        {"F6 as AB, unlocked", "\x1bP1;1|17/4142\x1b\\", "AB", "", "\x1b[?20n"},
        {"two keys in one string", "\x1bP1;1|17/41;18/4243\x1b\\", "A", "BC", "\x1b[?20n"},
        {"Pc 0 erases and Pl 0 locks", "\x1bP1;1|18/41\x1b\\\x1bP0;0|17/41\x1b\\", "A", "", "\x1b[?21n"},
        {"a locked key is not redefined", "\x1bP0;0|17/41\x1b\\\x1bP1;1|17/42\x1b\\", "A", "", "\x1b[?21n"},
        {"an odd hex digit is dropped", "\x1bP1;1|17/41424\x1b\\", "AB", "", "\x1b[?20n"},
        {"pairs that are not hex are skipped", "\x1bP1;1|17/41zz42\x1b\\", "AB", "", "\x1b[?20n"},
        {"unknown key numbers are skipped", "\x1bP1;1|99/41;18/42\x1b\\", "", "B", "\x1b[?20n"},
        {"8-bit DCS and ST", "\x90" "1;1|17/41\x9c", "A", "", "\x1b[?20n"},
        {"ESC / ends the string too", "\x1bP1;1|17/41\x1b/x", "A", "", "\x1b[?20n"},
        {"no bar, no definitions", "\x1bP1;1 17/41\x1b\\", "", "", "\x1b[?20n"},
        {"controls inside the string are ignored", "\x1bP1;1|17/4\r\n1\x1b\\", "A", "", "\x1b[?20n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestTerminal t;
        t.feed(c.in);
        EXPECT_EQ(udk_string(17), c.f6);
        EXPECT_EQ(udk_string(18), c.f7);
        // Asked after the string, so the expected text also shows that the definitions themselves
        // send no reply.
        t.feed("\x1b[?25n");
        EXPECT_EQ(t.replies(), c.status);
        // Checked for each way of ending the string; if it stayed active, later output would be
        // swallowed.
        EXPECT_FALSE(t.state().dcs_active);
        EXPECT_EQ(t.row(0), "");   // nothing of the string reaches the screen
    }
}

TEST(Reports, UserDefinedKeysShareAtMost255Bytes)
{
    TestTerminal t;
    // Two digits per byte: hex(55) is 110 fours, which decode to 55 bytes of 0x44.
    auto hex = [](int bytes) { return std::string(size_t(bytes) * 2, '4'); };
    // 200 + 55 fills the 255 bytes exactly, so the one byte for key 19 is refused while key 18,
    // earlier in the same string, is kept.
    t.feed("\x1bP1;1|17/" + hex(200) + "\x1b\\\x1bP1;1|18/" + hex(55) + ";19/" + hex(1) + "\x1b\\");
    EXPECT_EQ(std::string(udk_string(17)).size(), 200u);
    EXPECT_EQ(std::string(udk_string(18)).size(), 55u);
    EXPECT_EQ(std::string(udk_string(19)), "");           // would pass 255
    t.feed("\x1bP1;1|17/" + hex(100) + ";19/" + hex(100) + "\x1b\\");   // redefining frees the old bytes
    EXPECT_EQ(std::string(udk_string(19)).size(), 100u);
    // 100 + 55 + 100 is again exactly 255. Had the replaced 200 bytes still counted, key 19 would
    // have been refused.
    EXPECT_EQ(t.state().udk_total, 255);
}

TEST(Reports, DcsLongerThanItsBufferIsCut)
{
    TestTerminal t;
    // The definition of key 17 comes first and survives the cut. The surplus nines must still be
    // consumed up to ST, or they would show up before "after".
    t.feed("\x1bP1;1|17/41;" + std::string(2000, '9') + "\x1b\\after");
    EXPECT_EQ(udk_string(17), std::string("A"));
    EXPECT_EQ(t.row(0), "after");
}

TEST(Reports, DcsAtOtherLevelsIsIgnored)
{
    TestTerminal t(vt100);
    t.feed("\x1bP1;1|17/41\x1b\\x");
    EXPECT_EQ(udk_string(17), std::string(""));
    EXPECT_EQ(t.row(0), "1;1|17/41x");
}

int reloads = 0;

TEST(Reports, HardResetReloadsClearsAndKeepsTabStops)
{
    TestTerminal t;
    reloads = 0;
    terminal_hooks.reload_configuration = [] { ++reloads; };
    // Clears all tab stops, sets a single one at column 4 (counting from 0), then defines a key
    // and changes insert mode, bold and margins before ESC c. That literal is split because
    // "\x1bc" would be read as one hex escape.
    t.feed("\x1b[3g\x1b[1;5H\x1bH\x1bP1;1|17/41\x1b\\\x1b[4h\x1b[1mtext\x1b[5;10r\x1b" "c");
    terminal_hooks.reload_configuration = nullptr;
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(t.row(0), "");
    EXPECT_EQ(t.cursor_row(), 0);
    EXPECT_EQ(udk_string(17), std::string(""));
    EXPECT_FALSE(t.state().insert_mode);
    EXPECT_EQ(t.state().sgr_attr, 0);
    EXPECT_EQ(t.state().bottom_margin, 23);
    // From column 0 the tab goes to the one stop that was set, hence four blanks. Stops restored
    // at every eighth column would give eight.
    t.feed("\tx");
    EXPECT_EQ(t.row(0), "    x");
}

TEST(Reports, SoftResetKeepsTheScreen)
{
    TestTerminal t;
    // Turns on insert, origin, application cursor keys, application keypad, bold and underline,
    // then sends the soft reset ESC [ ! p.
    t.feed("text\x1b[4h\x1b[?6h\x1b[?1h\x1b=\x1b[1;4m\x1b[!p");
    EXPECT_EQ(t.row(0), "text");
    EXPECT_FALSE(t.state().insert_mode || t.state().origin_mode || t.state().cursor_keys_app || t.state().keypad_app);
    EXPECT_EQ(t.state().sgr_attr, 0);
    // ESC 8 restores the saved cursor. The input did not save one, and the x lands on the first t
    // instead of after "text".
    t.feed("\x1b" "8x");   // the reset saved a home position
    EXPECT_EQ(t.cell(0, 0), Cell('x'));
}

TEST(Reports, EnteringVt52)
{
    TestTerminal t;
    // 8-bit replies are switched on first, so the prefix check below shows that entering VT52 mode
    // goes back to ESC [.
    t.feed("\x1b G\x1b[?2l");
    EXPECT_EQ(settings.terminal, vt52);
    EXPECT_EQ(t.state().vt52_return_terminal, vt200);
    EXPECT_STREQ(t.state().csi_prefix, "\x1b[");
    // ESC < returns to the level kept in vt52_return_terminal, and DA then answers as a VT200 in
    // 7-bit form.
    t.feed("\x1b<\x1b[c");
    EXPECT_EQ(t.replies(), "\x1b[?62;1;2;6;8;9c");
}

TEST(Reports, PrinterControllerPrintsInsteadOfShowing)
{
    TestTerminal t;
    // Between ESC [ 5 i and ESC [ 4 i everything goes to the printer: the erase is recorded as
    // text and clears nothing, CR LF moves the print position to row 1, and BEL leaves no record.
    // The screen just joins "a" and "back".
    t.feed("a\x1b[5ihello\r\n\x1b[2J\x07\x1b[4iback");
    EXPECT_EQ(t.row(0), "aback");
    EXPECT_EQ(t.printed(), (std::vector<std::string>{"open", "text 0,0 'hello'", "text 1,0 '\x1b[2J'", "end"}));
    EXPECT_FALSE(t.state().printer_controller);
}

TEST(Reports, AutoPrintShowsAndPrints)
{
    TestTerminal t;
    // The mode is set directly below instead of by a sequence, so the printer has to be opened by
    // hand.
    ASSERT_TRUE(terminal_host().printer_open(0));
    t.state().auto_print = true;
    // Print columns count the characters sent, sequences included: ESC [ 1 m takes four, so "cd"
    // starts at 4 and "ef" at 6. "ef" falls under printer controller mode and is missing from the
    // screen.
    t.feed("ab\r\n\x1b[1mcd\x1b[5ief\x1b[4i");
    EXPECT_EQ(t.row(0), "ab");
    EXPECT_EQ(t.row(1), "cd");
    EXPECT_EQ(t.printed(), (std::vector<std::string>{"open", "text 0,0 'ab'", "text 1,0 '\x1b[1m'", "text 1,4 'cd'",
                                                     "text 1,6 'ef'", "end"}));
    EXPECT_FALSE(t.state().auto_print);
}

TEST(Reports, PrinterThatWillNotOpenLeavesTheModeOff)
{
    TestTerminal t;
    host::set_printer_available(false);
    // The x must be shown: with the mode on and no printer, the host's output would be lost.
    t.feed("\x1b[5ix");
    EXPECT_FALSE(t.state().printer_controller);
    EXPECT_EQ(t.row(0), "x");
}

}  // namespace
