// A file's bytes as one string, read or written whole, for the tests that look at what a
// transfer stored or give it what to send.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string read_file(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::filesystem::path &p, const std::string &data)
{
    std::ofstream(p, std::ios::binary) << data;
}
