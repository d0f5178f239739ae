// Directory listings for directory list boxes.
#include "platform/common/dirlist.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool match_from(const std::string &p, size_t pi, const std::string &n, size_t ni)
{
    while (pi < p.size()) {
        if (p[pi] == '*') {
            while (pi < p.size() && p[pi] == '*')
                ++pi;
            if (pi == p.size())
                return true;
            for (size_t k = ni; k <= n.size(); ++k)
                if (match_from(p, pi, n, k))
                    return true;
            return false;
        }
        if (ni == n.size())
            return false;
        if (p[pi] != '?' && std::tolower((unsigned char)p[pi]) != std::tolower((unsigned char)n[ni]))
            return false;
        ++pi, ++ni;
    }
    return ni == n.size();
}

bool less_ignoring_case(const std::string &a, const std::string &b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower((unsigned char)x) < std::tolower((unsigned char)y);
    });
}

}  // namespace

bool wildcard_match(const std::string &pattern, const std::string &name)
{
    // DOS treats "*.*" as "every name", dots or not.
    if (pattern == "*.*")
        return true;
    return match_from(pattern, 0, name, 0);
}

bool list_directory(const std::string &spec, bool with_directories, DirListing &out)
{
    std::error_code ec;
    std::string dir, pattern;
    if (!spec.empty() && fs::is_directory(spec, ec)) {
        dir = spec;
        pattern = "*.*";
    } else {
        size_t slash = spec.rfind('/');
        dir = slash == std::string::npos ? "." : slash == 0 ? "/" : spec.substr(0, slash);
        pattern = slash == std::string::npos ? spec : spec.substr(slash + 1);
        if (pattern.empty())
            pattern = "*.*";
    }

    fs::path target = fs::absolute(dir, ec).lexically_normal();
    if (ec)
        return false;
    std::vector<std::string> files, dirs;
    fs::directory_iterator it(target, ec);
    if (ec)
        return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return false;
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')       // hidden, as the system's own listings treat them
            continue;
        std::error_code kind_ec;
        if (it->is_directory(kind_ec)) {
            if (with_directories)
                dirs.push_back("[" + name + "]");
        } else if (it->is_regular_file(kind_ec) && wildcard_match(pattern, name)) {
            files.push_back(name);
        }
    }
    fs::current_path(target, ec);
    if (ec)
        return false;

    std::sort(files.begin(), files.end(), less_ignoring_case);
    std::sort(dirs.begin(), dirs.end(), less_ignoring_case);
    out.directory = target.string();
    if (out.directory.size() > 1 && out.directory.back() == '/')
        out.directory.pop_back();
    out.entries = std::move(files);
    if (with_directories && target != target.root_path())
        out.entries.push_back("[..]");
    out.entries.insert(out.entries.end(), dirs.begin(), dirs.end());
    return true;
}

bool select_dir_entry(const std::string &entry, std::string &name)
{
    if (entry.size() >= 2 && entry.front() == '[' && entry.back() == ']') {
        name = entry.substr(1, entry.size() - 2);
        return true;
    }
    name = entry;
    return false;
}
