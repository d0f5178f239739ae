// Directory listings for directory list boxes: files matching a pattern, "[name]" directories
// and the "[..]" parent, shared by every backend of the dialog layer.
#pragma once

#include <string>
#include <vector>

struct DirListing {
    std::string directory;                 // absolute path of the listed directory
    std::vector<std::string> entries;      // files, then "[..]", then "[name]" directories
};

// DOS-style wildcard match ignoring case: '*' any run, '?' one character; "*.*" matches every name.
bool wildcard_match(const std::string &pattern, const std::string &name);

// Splits `spec` into a directory part (up to its last '/') and a pattern ("*.*" when empty);
// a spec naming an existing directory lists that directory with "*.*". The current directory
// becomes the listed one. False, with nothing changed, when the directory cannot be read.
bool list_directory(const std::string &spec, bool with_directories, DirListing &out);

// The name of a list entry with the brackets of a directory entry removed; true for a directory.
bool select_dir_entry(const std::string &entry, std::string &name);
