// Storing runs of printable characters at the cursor, with autowrap, insert mode and printing.
#pragma once

#include <cstdint>

// count characters (at most to the right margin) from the cursor; also the local echo's entry.
void write_text(const uint8_t *chars, int count);
