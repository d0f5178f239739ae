// What the cells show as Unicode, and text from outside back into the terminal's codes.
#pragma once

#include <cstdint>
#include <string>
#include "terminal/state.h"

// The Unicode character a cell shows (DEC Special Graphics for special cells, DEC Supplemental
// from 0xA0); control codes show as blanks.
char32_t cell_unicode(Cell cell);
void append_utf8(std::string &out, char32_t c);
// Cells as UTF-8, a wide character once and combining marks after their base; CR and LF pass
// unchanged.
std::string utf8_from_cells(const Cell *cells, int n);
// The Windows-1252 byte of a character, or -1: what a typed character sends outside UTF-8 mode.
int windows_1252_byte(char32_t c);
// UTF-8 text as the terminal's 8-bit codes (DEC Supplemental); what it lacks becomes '?'.
std::string bytes_from_utf8(const std::string &text);
