// UTF-8 bytes to code points, one byte at a time, so that a character split across two reads
// decodes as in one. Ill-formed input gives U+FFFD once per maximal subpart.
#pragma once

#include <cstdint>

constexpr char32_t replacement_character = 0xFFFD;

struct Utf8Decoder {
    char32_t code = 0;
    uint8_t needed = 0;              // continuation bytes still to come
    uint8_t low = 0x80, high = 0xBF; // the range the next continuation byte must be in

    // Results of take(): a code point, or one of these.
    static constexpr char32_t more = 0xFFFFFFFF;       // the character is not complete yet
    // The byte ended an ill-formed sequence without being part of it: the caller gets U+FFFD
    // for the sequence and gives the byte again.
    static constexpr char32_t again = 0xFFFFFFFE;

    char32_t take(uint8_t b);
    bool pending() const { return needed != 0; }
    void reset() { *this = Utf8Decoder{}; }
};
