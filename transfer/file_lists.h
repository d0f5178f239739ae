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

// A name that arrived from the far end, reduced to its last path component ("/" or "\\"), case
// and length kept, control characters replaced by '_'; empty when nothing usable is left ("", ".",
// "..", or longer than a file name may be).
std::string received_file_name(const std::string &announced);

// Kermit's normal form is all upper case; such a name is stored in lower case, any other as sent.
std::string from_normal_form(std::string name);
