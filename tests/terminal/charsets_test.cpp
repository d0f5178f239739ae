// Character sets and fonts: designation, shifts, the special attribute, bold and underline fonts.
#include <gtest/gtest.h>

#include "terminal/charsets.h"
#include "terminal/colours.h"
#include "tests/terminal/support.h"

namespace {

TEST(Charsets, DesignationAndShiftsMarkSpecialCells)
{
    const struct { const char *name; std::string in, row0; std::vector<bool> special; } cases[] = {
        {"ESC ( 0 draws the top of a box", "\x1b(0lqqk\x1b(Bq", "\u250c\u2500\u2500\u2510q", {1, 1, 1, 1, 0}},
        {"ESC ) 0 and SO, then SI", "\x1b)0a\x0eq\x0fq", "a\u2500q", {0, 1, 0}},
        {"LS2 invokes G2", "\x1b*0\x1bnx\x0fx", "\u2502x", {1, 0}},
        {"LS3 invokes G3", "\x1b+0\x1box", "\u2502", {1}},
        {"codes outside 0x5F-0x7E look the same in the special set", "\x1b(0AZ", "AZ", {1, 1}},
        {"any other final designates the normal set", "\x1b(0\x1b(<q\x1b(0\x1b(Aq", "qq", {0, 0}},
        {"G1 designated while G0 is in GL does not change GL", "\x1b)0q", "q", {0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestTerminal t;
        t.feed(c.in);
        EXPECT_EQ(t.row(0), c.row0);
        for (size_t i = 0; i < c.special.size(); ++i)
            EXPECT_EQ((t.cell(0, int(i)) & ATTR_SPECIAL) != 0, c.special[i]) << "cell " << i;
    }
}

TEST(Charsets, IbmCharsetIgnoresDesignations)
{
    TestTerminal t(vt200, charset_ibm);
    t.feed("\x1b(0q\x0eq\xc4");
    EXPECT_EQ(t.cell(0, 0), Cell('q'));
    EXPECT_EQ(t.cell(0, 1), Cell('q'));
    EXPECT_EQ(t.cell(0, 2), Cell(0xC4));
    EXPECT_EQ(t.state().font_in_use, FontId::oem_fixed);
}

TEST(Charsets, FontsFollowLineSizeAndRendition)
{
    TestTerminal t;
    EXPECT_EQ(t.state().font_in_use, FontId::normal);
    t.feed("\x1b[1m");
    EXPECT_EQ(t.state().font_in_use, FontId::bold);
    t.feed("\x1b(0");
    EXPECT_EQ(t.state().font_in_use, FontId::bold_special);   // designation follows the rendition
    t.feed("\x1b(B\x1b[0m\x1b#6");
    EXPECT_EQ(t.state().font_in_use, FontId::dw_normal);
    t.feed("\x1b[1mx");                                         // bold stored, drawn in normal weight
    EXPECT_EQ(t.state().font_in_use, FontId::dw_normal);
    EXPECT_EQ(t.cell(0, 0), Cell('x' | ATTR_BOLD));
    t.feed("\x1b[2;1H\x1b#3");
    EXPECT_EQ(t.state().font_in_use, FontId::dh_normal);
    t.feed("\x1b[3;1H");
    EXPECT_EQ(t.state().font_in_use, FontId::normal);
    t.feed("\x1b[0m\x1b[?3h\x1b(0");
    EXPECT_EQ(t.state().font_in_use, FontId::special132);
    EXPECT_EQ(t.state().special_attr, ATTR_SPECIAL);
}

TEST(Charsets, UnderlineIsAPropertyOfTheFontEverywhereItIsUsed)
{
    TestTerminal t;
    t.feed("\x1b[4m");
    EXPECT_TRUE(t.state().font_underlined[int(FontId::normal)]);
    t.feed("\x0e");    // G1 holds the same normal font: still underlined
    EXPECT_EQ(t.state().font_in_use, FontId::normal);
    EXPECT_TRUE(t.state().font_underlined[int(FontId::normal)]);
    t.feed("\x1b[24m");
    EXPECT_FALSE(t.state().font_underlined[int(FontId::normal)]);
}

TEST(Charsets, ResetsRestoreTheSets)
{
    TestTerminal t;
    t.feed("\x1b)0\x0e\x1b~\x1b[!p");
    EXPECT_EQ(t.state().gl_set, 0);
    EXPECT_EQ(t.state().gr_set, 2);
    for (FontId f : t.state().g_fonts) EXPECT_EQ(f, FontId::normal);
}

TEST(Charsets, SetColoursByDisplayDepth)
{
    const struct { int f, b, colours; uint32_t fg, bg; } cases[] = {
        {-1, 1, 16, 0x000000, 0x00007F},   // darker backgrounds on deep displays
        {-1, 1, 8, 0x000000, 0x0000FF},
        {0, 3, 16, 0x000000, 0x00FFFF},    // black text keeps a bright cyan
        {7, 3, 16, 0xFFFFFF, 0x007F7F},
        {7, 3, 8, 0xFFFFFF, 0x00FFFF},
        {6, 6, 16, 0xFFFF00, 0xFFFF00},
        {4, 5, 256, 0xFF0000, 0x7F007F},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.f << "," << c.b << " on " << c.colours);
        TestTerminal t;
        set_colours(black, white);
        t.state().display_colours = c.colours;
        set_colours(c.f, c.b);
        EXPECT_EQ(fg_colour, c.fg);
        EXPECT_EQ(bg_colour, c.bg);
    }
}

}  // namespace
