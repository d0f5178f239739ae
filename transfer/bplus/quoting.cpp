// Which bytes travel as DLE pairs, the quote-set bitmap of the '+' packet and the quote levels.
#include "transfer/bplus/packet.h"

QuoteTable bp_default_quote_table()
{
    QuoteTable t;
    for (uint8_t c : {ETX, ENQ, DLE, uint8_t(0x11), uint8_t(0x13), NAK})   // 0x11/0x13: XON, XOFF
        t.low[c] = true;
    return t;
}

bool bp_is_quoted(const ProtocolBlock &pb, uint8_t byte)
{
    bool all = pb.quoting == QuoteMode::all_controls;
    if (byte < 0x20)
        return all || pb.quote.low[byte];
    if (byte >= 0x80 && byte < 0xA0)
        return all || (pb.quote.high[byte - 0x80] && pb.high_quoting);
    return false;
}

uint8_t bp_unquote(uint8_t after_dle)
{
    unsigned c = after_dle >= 0x60 ? after_dle + 0x80u : after_dle;
    return uint8_t(c & 0x9F);
}

int bp_quote_level(uint8_t byte)
{
    switch (byte) {
    case ETX: case ENQ: case DLE: case 0x11: case 0x13: case NAK:
        return 0;
    case 0x00:
        return 1;
    case 0x91: case 0x93:
        return 2;
    default:
        return 3;
    }
}

// Bytes 0-3 cover 0x00-0x1F, bytes 4-7 cover 0x80-0x9F; the highest bit is the lowest character.
void bp_quote_bitmap(const QuoteTable &table, uint8_t out[8])
{
    for (int i = 0; i < 8; ++i)
        out[i] = 0;
    for (int v = 0; v < 32; ++v) {
        uint8_t bit = uint8_t(0x80 >> (v % 8));
        if (table.low[v])
            out[v / 8] |= bit;
        if (table.high[v])
            out[4 + v / 8] |= bit;
    }
}

QuoteTable bp_quote_set_from_bitmap(const uint8_t bitmap[8])
{
    QuoteTable t;
    for (int v = 0; v < 32; ++v) {
        uint8_t bit = uint8_t(0x80 >> (v % 8));
        t.low[v] = bitmap[v / 8] & bit;
        t.high[v] = bitmap[4 + v / 8] & bit;
    }
    return t;
}

// The DQ byte names the highest quote level among the quoted characters, in the protocol's order.
int bp_default_quote_byte(const QuoteTable &table)
{
    int highest = 0;
    for (int v = 0; v < 32; ++v) {
        if (table.low[v] && bp_quote_level(uint8_t(v)) > highest)
            highest = bp_quote_level(uint8_t(v));
        if (table.high[v] && bp_quote_level(uint8_t(v + 0x80)) > highest)
            highest = bp_quote_level(uint8_t(v + 0x80));
    }
    constexpr int dq_for_level[] = {1, 0, 2, 3};
    return dq_for_level[highest];
}
