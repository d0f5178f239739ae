// Reading configuration files into the settings record, finding them, and the window title.
#pragma once

#include <cstdio>
#include <string>
#include "platform/window.h"

// Reads one configuration file from `file` (opened for reading in binary mode) to its end,
// applies it to `settings`, closes the file and applies the colours it names.
void load_settings(std::FILE *file);

// "WinORX", or "WinORX - " with the system name, else the configuration file name.
void set_window_title(Window main);

// The file to open for `path`: the path itself when it exists, else a file of the same
// directory whose name differs only in case; empty when there is neither.
std::string find_file_ignoring_case(const std::string &path);
