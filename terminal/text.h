// Storing runs of printable characters at the cursor, with autowrap, insert mode and printing.
#pragma once

#include <cstdint>

// count characters (at most to the right margin) from the cursor; also the local echo's entry.
void write_text(const uint8_t *chars, int count);
// One character of UTF-8 mode from 0x80: a wide one takes two cells, a combining mark joins the
// character before the cursor.
void write_code_point(char32_t c);
