// Which character each byte of a font shows: DEC Multinational, IBM PC (CP437) and Windows-1252.
#pragma once

#include <cstdint>

enum class CodePage { dec_multinational, ibm_pc, windows_ansi };

// The character shown for `byte`, or 0 when the position shows nothing.
char32_t byte_to_unicode(CodePage page, uint8_t byte);
