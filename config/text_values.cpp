// Word comparison and number conversion of configuration values.
#include "config/text_values.h"

#include <cctype>
#include <climits>

// Compares words and reads numbers without touching any setting: words match when their lengths
// and lower-cased characters agree, and a number is taken from the front of the text.
bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

long number_value(std::string_view value)
{
    size_t i = 0;
    while (i < value.size() && value[i] == ' ')
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    long n = 0;
    // Testing before the multiplication keeps n * 10 + 9 within a long.
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        n = n > (LONG_MAX - 9) / 10 ? LONG_MAX : n * 10 + (value[i] - '0');
    return negative ? -n : n;
}
