// The UTF-8 decoder: the well-formed byte sequences of the Unicode Standard's table 3-7.
#include "terminal/utf8_decoder.h"

char32_t Utf8Decoder::take(uint8_t b)
{
    if (needed) {
        if (b < low || b > high) {
            reset();
            return again;
        }
        code = (code << 6) | (b & 0x3F);
        low = 0x80, high = 0xBF;
        if (--needed) return more;
        char32_t c = code;
        reset();
        return c;
    }
    if (b < 0x80) return b;
    if (b >= 0xC2 && b <= 0xDF) needed = 1, code = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) needed = 2, code = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) needed = 3, code = b & 0x07;
    else return replacement_character;   // a lone continuation byte, C0, C1, F5-FF
    // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
    if (b == 0xE0) low = 0xA0;
    else if (b == 0xED) high = 0x9F;
    else if (b == 0xF0) low = 0x90;
    else if (b == 0xF4) high = 0x8F;
    return more;
}
