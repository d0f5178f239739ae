// Wildcard and list-file walkers for batch uploads, and the shaping of names from the far end.
#include "transfer/file_lists.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// The longest name a Linux file system takes (NAME_MAX).
constexpr size_t max_file_name_length = 255;

// DOS-style match, ignoring case: '*' any run, '?' one character; "*.*" takes every name.
bool wildcard_match(std::string_view pattern, std::string_view name)
{
    if (pattern == "*.*")
        pattern = "*";
    size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || std::tolower(uint8_t(pattern[p])) == std::tolower(uint8_t(name[n])))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Copies a name that fits the caller's buffer; longer ones cannot be handed out whole.
bool copy_name(char *buffer, const std::string &name)
{
    if (name.size() >= size_t(file_name_buffer))
        return false;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

struct WildcardWalk {
    std::string prefix;                  // the specification's directory part, as typed
    std::string pattern;
    fs::directory_iterator at;
    std::unique_ptr<char[]> name;
};
WildcardWalk wildcard;

// Advances to the next plain, visible file that matches and fits; false when there is none.
bool next_match(char *buffer)
{
    std::error_code ec;
    for (; wildcard.at != fs::directory_iterator(); wildcard.at.increment(ec)) {
        if (ec)
            return false;
        const fs::directory_entry &entry = *wildcard.at;
        const std::string leaf = entry.path().filename().string();
        if (leaf.empty() || leaf[0] == '.' || !entry.is_regular_file(ec) || !wildcard_match(wildcard.pattern, leaf))
            continue;
        if (copy_name(buffer, wildcard.prefix + leaf)) {
            wildcard.at.increment(ec);
            if (ec)
                wildcard.at = fs::directory_iterator();
            return true;
        }
    }
    return false;
}

struct ListWalk {
    std::string path;
    std::streamoff position = 0;         // just after the last line read
    std::unique_ptr<char[]> name;
};
ListWalk list;

// Reads the next usable line after the remembered position into `buffer`.
bool next_line(std::ifstream &in, char *buffer)
{
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (size_t(list.position) < text.size()) {
        size_t start = size_t(list.position);
        size_t eol = text.find('\n', start);
        list.position = std::streamoff(eol == std::string::npos ? text.size() : eol + 1);
        size_t end = start;
        while (end < text.size() && uint8_t(text[end]) >= 32)
            ++end;
        if (copy_name(buffer, text.substr(start, end - start)))
            return true;
    }
    return false;
}

}  // namespace

const char *wc_getfirst(Window owner, const char *spec)
{
    (void)owner;
    std::string_view s(spec);
    size_t slash = s.rfind('/');
    wildcard.prefix = slash == std::string_view::npos ? "" : std::string(s.substr(0, slash + 1));
    wildcard.pattern = std::string(slash == std::string_view::npos ? s : s.substr(slash + 1));
    wildcard.name.reset();
    std::error_code ec;
    wildcard.at = fs::directory_iterator(wildcard.prefix.empty() ? fs::path(".") : fs::path(wildcard.prefix), ec);
    if (ec)
        return nullptr;
    auto buffer = std::make_unique<char[]>(file_name_buffer);   // zero-filled
    if (!next_match(buffer.get()))
        return nullptr;
    wildcard.name = std::move(buffer);
    return wildcard.name.get();
}

int wc_getnext(char *buffer)
{
    if (next_match(buffer))
        return 1;
    wildcard.at = fs::directory_iterator();
    wildcard.name.reset();
    return 0;
}

const char *fl_getfirst(Window owner, const char *list_path)
{
    std::ifstream in(list_path);
    if (!in) {
        message_box(owner, "Unable to open temp file!", "fl_getfirst", mb_ok | mb_icon_exclamation);
        return nullptr;
    }
    list.path = list_path;
    list.position = 0;
    list.name.reset();
    auto buffer = std::make_unique<char[]>(file_name_buffer);
    if (!next_line(in, buffer.get()))
        return nullptr;
    list.name = std::move(buffer);
    return list.name.get();
}

int fl_getnext(char *buffer)
{
    std::ifstream in(list.path);
    if (!in) {
        message_box(focus_window(), "Unable to open temp file!", "fl_getnext", mb_ok | mb_icon_exclamation);
        return 0;
    }
    if (next_line(in, buffer))
        return 1;
    list.name.reset();
    return 0;
}

void short_file_name(char *name)
{
    char *dot = std::strchr(name, '.');
    if (!dot) {
        if (std::strlen(name) > 8)
            name[8] = '\0';
        return;
    }
    if (dot - name > 8) {
        std::memmove(name + 8, dot, std::strlen(dot) + 1);
        dot = name + 8;
    }
    if (std::strlen(dot + 1) > 3)
        dot[4] = '\0';
}

std::string received_file_name(const std::string &announced)
{
    size_t cut = announced.find_last_of("/\\");
    std::string leaf = cut == std::string::npos ? announced : announced.substr(cut + 1);
    if (leaf == "." || leaf == ".." || leaf.size() > max_file_name_length)
        return "";
    for (char &c : leaf)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    return leaf;
}

std::string from_normal_form(std::string name)
{
    const bool has_lower = std::any_of(name.begin(), name.end(), [](unsigned char c) { return std::islower(c); });
    if (!has_lower)
        for (char &c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}
