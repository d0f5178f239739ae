// Colour names: the index is red 4 + green 2 + blue 1, so a colour's components give its name.
#include "config/colour_names.h"

#include "config/text_values.h"

namespace {

constexpr const char *names[8] = {"black", "blue", "green", "cyan", "red", "magenta", "brown", "white"};

}  // namespace

int colour_index_of_name(std::string_view name)
{
    for (int i = 0; i < 8; ++i)
        if (equals_ignoring_case(name, names[i]))
            return i;
    return -1;
}

const char *colour_name(int index)
{
    return names[index & 7];
}

int colour_index_of_rgb(uint32_t rgb)
{
    const bool red = (rgb >> 16) & 0xFF, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
    return red * 4 + green * 2 + blue;
}
