// How many cells a code point takes: 0 for combining marks, 2 for East Asian wide and fullwidth.
#pragma once

int char_width(char32_t c);
