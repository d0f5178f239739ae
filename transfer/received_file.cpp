// Bounded reading of a sender's numbers, and the time and mode they give a received file.
#include "transfer/received_file.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "platform/file_mode.h"

namespace fs = std::filesystem;

long long announced_number(std::string_view &text, int base, long long limit)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    long long value = -1;
    for (; i < text.size(); ++i) {
        const int digit = text[i] - '0';
        if (digit < 0 || digit >= base)
            break;
        value = value < 0 ? digit : value > (limit - digit) / base ? limit : value * base + digit;
    }
    text.remove_prefix(i);
    return value;
}

void set_received_time(const std::string &path, long long seconds)
{
    if (seconds <= 0)
        return;
    const std::chrono::seconds since_1970(std::min(seconds, latest_file_time));
    std::error_code ec;
    fs::last_write_time(path, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(since_1970)), ec);
}

void set_received_mode(const std::string &path, unsigned announced)
{
    const unsigned bits = (announced & 0777) != 0 ? announced & 0777 : 0666;
    std::error_code ec;
    fs::permissions(path, fs::perms(bits & ~file_creation_mask()), fs::perm_options::replace, ec);
}
