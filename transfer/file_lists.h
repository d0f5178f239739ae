// Sources of file names for batch uploads (wildcards and temporary list files), and the
// shaping of names announced by the far end.
#pragma once

#include <string>
#include "platform/window.h"

constexpr int file_name_buffer = 144;

// Wildcard enumeration: full names (directory prefix + name), upper-cased; none when nothing matches.
const char *wc_getfirst(Window owner, const char *spec);
int wc_getnext(char *buffer);             // buffer of file_name_buffer characters

// Temporary list files: one full path per line.
const char *fl_getfirst(Window owner, const char *list_path);
int fl_getnext(char *buffer);

// Cuts a bare file name to the 8.3 form, in place.
void short_file_name(char *name);

// A name that arrived from the far end, reduced to its last path component ("/" or "\\");
// empty when nothing usable is left ("", "." or "..").
std::string received_file_name(const std::string &announced);
