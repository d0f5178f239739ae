// Character widths from the generated tables of the Unicode data files.
#include "terminal/char_width.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>

namespace {

struct CodeRange { char32_t first, last; };
#include "terminal/char_width_table.inc"

bool in_ranges(const CodeRange *begin, const CodeRange *end, char32_t c)
{
    auto it = std::upper_bound(begin, end, c, [](char32_t v, const CodeRange &r) { return v < r.first; });
    return it != begin && c <= std::prev(it)->last;
}

int searched_width(char32_t c)
{
    if (in_ranges(std::begin(combining_ranges), std::end(combining_ranges), c)) return 0;
    if (in_ranges(std::begin(wide_ranges), std::end(wide_ranges), c)) return 2;
    return 1;
}

// The widths of the Basic Multilingual Plane, where nearly all text is, looked up directly.
const std::array<uint8_t, 0x10000> &plane0_widths()
{
    static const auto table = [] {
        auto widths = std::make_unique<std::array<uint8_t, 0x10000>>();
        for (char32_t c = 0; c < 0x10000; ++c) (*widths)[c] = uint8_t(searched_width(c));
        return widths;
    }();
    return *table;
}

}  // namespace

int char_width(char32_t c)
{
    if (c < 0x300) return 1;   // Latin-1 and the first Latin blocks: neither wide nor combining
    return c < 0x10000 ? plane0_widths()[c] : searched_width(c);
}
