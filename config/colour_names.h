// The eight colour indices of configuration files and their names.
#pragma once

#include <cstdint>
#include <string_view>

// Index 0-7 of a colour name, ignoring case; -1 for anything else.
int colour_index_of_name(std::string_view name);

// The lower-case name written for index 0-7.
const char *colour_name(int index);

// The index of a red/green/blue colour by which of its components are non-zero.
int colour_index_of_rgb(uint32_t rgb);
