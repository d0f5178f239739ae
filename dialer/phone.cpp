// Phone entries: the part that is dialled, and what a numeric result code says about the line.
#include <cctype>
#include <cstring>

#include "dialer/dialer.h"

std::string dialable_number(const std::string &entry, bool stop_at_colon)
{
    std::string out;
    for (char c : entry) {
        if (stop_at_colon && c == ':')
            break;
        if (std::isdigit(uint8_t(c)) || (c && std::strchr("@!#,;ABCDSW", c)))
            out += c;
    }
    return out;
}

ResultCode connect_result(int code, int current_baud)
{
    switch (code) {
    case 1: return {300, false};
    case 5: return {1200, false};
    case 10: return {2400, false};
    case 20: return {300, true};
    case 21: return {current_baud, true};
    case 22: return {1200, true};
    case 23: return {2400, true};
    default: return {current_baud, false};
    }
}
