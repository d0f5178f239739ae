// The start detector: a host's ZRQINIT or ZRINIT found in received text, however the reads split it.
#include <gtest/gtest.h>

#include <string>

#include "transfer/zmodem/autostart.h"

using zmodem::StartDetector;
using Start = StartDetector::Start;

namespace {
// The literal is split after \x18 because a hex escape takes in all the hex digits that follow it,
// and the B and the zeros would be read as part of it.
const std::string zrqinit = "rz\r**\x18" "B00000000000000\r\x8a\x11";    // as lrzsz's sz begins
const std::string zrinit = "**\x18" "B0100000023be50\r\x8a\x11";           // as lrzsz's rz begins

// One detector takes all the pieces in turn, so a header cut by a read is found only if scan()
// keeps its place between calls. `piece` must not be 0, or the loop would not advance.
Start scan_in_pieces(const std::string &text, size_t piece)
{
    StartDetector d;
    for (size_t i = 0; i < text.size(); i += piece) {
        std::string part = text.substr(i, piece);
        Start s = d.scan(reinterpret_cast<const uint8_t *>(part.data()), part.size());
        if (s != Start::none)
            return s;
    }
    return Start::none;
}
}  // namespace

TEST(ZmodemStartDetector, FindsStartsInAnySplit)
{
    // The refused texts stay close to a good header: the CRC ends in 51 where 50 is right, or nine
    // of the fourteen digits came.
    const struct { const char *name; std::string text; Start start; } cases[] = {
        {"host sz", "$ sz file\r\n" + zrqinit, Start::download},
        {"host rz", "$ rz\r\n" + zrinit, Start::upload},
        {"a stray pad before the header", "a*b**" + zrinit, Start::upload},
        {"bad CRC", "**\x18" "B0100000023be51\r", Start::none},
        {"upper-case digits", "**\x18" "B0100000023BE50\r", Start::none},
        {"no ZDLE: text that looks alike", "**B00000000000000\r", Start::none},
        {"another frame type", "**\x18" "B0800000000022d\r", Start::none},
        {"cut short", "**\x18" "B010000002", Start::none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t piece : {c.text.size(), size_t(1), size_t(3), size_t(7)}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(scan_in_pieces(c.text, piece), c.start);
        }
    }
}

TEST(ZmodemStartDetector, ReportsWhereTheHeaderEnds)
{
    StartDetector d;
    std::string text = "x" + zrinit;
    size_t end = 0;
    EXPECT_EQ(d.scan(reinterpret_cast<const uint8_t *>(text.data()), text.size(), &end), Start::upload);
    // The header counts 2 + 1 + 1 + 14 = 18 bytes, so `end` is 19; the CR, LF and XON behind the
    // digits are left out.
    EXPECT_EQ(end, 1 + 18u);        // "x", then ** ZDLE B and fourteen digits
}
