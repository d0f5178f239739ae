// Character widths from the generated tables of the Unicode data files.
#include "terminal/char_width.h"

#include <algorithm>
#include <iterator>

namespace {

struct CodeRange { char32_t first, last; };
#include "terminal/char_width_table.inc"

bool in_ranges(const CodeRange *begin, const CodeRange *end, char32_t c)
{
    auto it = std::upper_bound(begin, end, c, [](char32_t v, const CodeRange &r) { return v < r.first; });
    return it != begin && c <= std::prev(it)->last;
}

}  // namespace

int char_width(char32_t c)
{
    if (c < 0x300) return 1;   // Latin-1 and the first Latin blocks: neither wide nor combining
    if (in_ranges(std::begin(combining_ranges), std::end(combining_ranges), c)) return 0;
    if (in_ranges(std::begin(wide_ranges), std::end(wide_ranges), c)) return 2;
    return 1;
}
