// How configuration values are read: words ignoring case, numbers as C reads them, fixed-size text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

bool equals_ignoring_case(std::string_view a, std::string_view b);

// Leading blanks skipped, an optional sign, digits up to the first non-digit; 0 for no number.
// Saturates instead of wrapping.
long number_value(std::string_view value);

// The first `limit` characters of `value` into `field`, cut to the field's capacity.
template <size_t N>
void copy_text(char (&field)[N], std::string_view value, size_t limit = N - 1)
{
    const size_t n = std::min({value.size(), limit, N - 1});
    std::memcpy(field, value.data(), n);
    field[n] = 0;
}
