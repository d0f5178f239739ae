// Reading and cutting script lines: commands, quoted texts, numbers and labels.
#pragma once

#include <cstdio>
#include <string>

constexpr int script_line_max = 80;

// The next line, at most 80 characters, cut at its first character below 32 or above 127.
// False at the end of the file.
bool read_script_line(std::FILE *f, std::string &line);

struct ScriptLine {
    std::string word;        // the command word in lower case; empty: nothing to execute
    std::string rest;        // everything after the word
};
// Splits a cut line; labels, comments, empty lines and over-long command words give no word.
ScriptLine split_script_line(const std::string &line);

// The first quoted text of `s` (to the next quote or the end), at most 80 characters; `found` tells.
std::string quoted_text(const std::string &s, bool &found, size_t from = 0, size_t *end = nullptr);
// The first decimal number of `s` before position `limit`; `fallback` when there is none.
int number_before(const std::string &s, size_t limit, int fallback);
// A jump's label: from the first non-blank, without a leading ':', lower case.
std::string label_name(const std::string &rest);
