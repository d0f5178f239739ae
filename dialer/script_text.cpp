// Reading and cutting script lines.
#include "dialer/script_text.h"

#include <cctype>

bool read_script_line(std::FILE *f, std::string &line)
{
    char buffer[script_line_max + 2];
    if (!std::fgets(buffer, script_line_max + 1, f))
        return false;
    line.clear();
    for (const char *p = buffer; *p; ++p) {
        uint8_t c = uint8_t(*p);
        if (c < 32 || c > 127)
            break;
        line += char(c);
    }
    return true;
}

ScriptLine split_script_line(const std::string &line)
{
    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos)
        return {};
    char first = line[start];
    if (first == ':' || first == '/' || first == '#')
        return {};
    size_t end = start;
    while (end < line.size() && uint8_t(line[end]) >= '!')
        ++end;
    if (end - start > 18)
        return {};
    std::string word = line.substr(start, end - start);
    for (auto &c : word)
        c = char(std::tolower(uint8_t(c)));
    return {word, line.substr(end)};
}

std::string quoted_text(const std::string &s, bool &found, size_t from, size_t *end)
{
    size_t open = s.find('"', from);
    found = open != std::string::npos;
    if (!found) {
        if (end)
            *end = s.size();
        return {};
    }
    size_t close = s.find('"', open + 1);
    std::string text = s.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    if (text.size() > size_t(script_line_max))
        text.resize(size_t(script_line_max));
    if (end)
        *end = close == std::string::npos ? s.size() : close + 1;
    return text;
}

int number_before(const std::string &s, size_t limit, int fallback)
{
    size_t i = 0;
    while (i < s.size() && i < limit && !std::isdigit(uint8_t(s[i])))
        ++i;
    if (i >= s.size() || i >= limit)
        return fallback;
    int value = 0;
    while (i < s.size() && std::isdigit(uint8_t(s[i])))
        value = value * 10 + (s[i++] - '0');
    return value;
}

std::string label_name(const std::string &rest)
{
    size_t start = rest.find_first_not_of(' ');
    if (start == std::string::npos)
        return {};
    std::string name = rest.substr(start);
    if (!name.empty() && name[0] == ':')
        name.erase(name.begin());
    for (auto &c : name)
        c = char(std::tolower(uint8_t(c)));
    return name;
}
