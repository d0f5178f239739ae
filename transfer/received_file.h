// What a received file takes over from its sender's announcement - sizes, times and the mode -
// each read with bounds, since the numbers come from the far end.
#pragma once

#include <string>
#include <string_view>

// The latest modification time a file time can carry without overflow (the year 2255).
constexpr long long latest_file_time = 9'000'000'000;
// A Unix mode with its file type bits (0100644 for a plain file); only the permissions are used.
constexpr long long max_announced_mode = 0177777;
// Lengths beyond this are not taken as an announcement (no file system holds them).
constexpr long long longest_announced_file = 1LL << 48;

// Reads the unsigned number in `base` at the start of `text`, after blanks; moves `text` past
// it. No digits: -1. A value above `limit` gives `limit`.
long long announced_number(std::string_view &text, int base, long long limit);

// Sets the file's modification time; 0 or less leaves it, later than latest_file_time is clamped.
void set_received_time(const std::string &path, long long seconds);
// Gives the file the permission bits announced (0: none, which stands for 0666), less the umask.
void set_received_mode(const std::string &path, unsigned announced);
