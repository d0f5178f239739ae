// Reads the kernel's input device list: a keyboard with F11 and F12 counts as an enhanced one.
#include "platform/posix/keyboard_probe.h"

#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int key_f11 = 87;   // linux/input-event-codes.h
constexpr int key_f12 = 88;

// The kernel prints the bitmap as unsigned longs in hex, most significant word first.
constexpr int bits_per_word = sizeof(unsigned long) * CHAR_BIT;

bool bitmap_has(const std::vector<unsigned long> &words_low_first, int bit)
{
    const size_t word = size_t(bit / bits_per_word);
    return word < words_low_first.size() && (words_low_first[word] >> (bit % bits_per_word)) & 1;
}

// "B: KEY=402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe"
bool key_line_has_f11_f12(const std::string &line)
{
    std::istringstream words(line.substr(line.find('=') + 1));
    std::vector<unsigned long> high_first;
    std::string word;
    while (words >> word) {
        try {
            high_first.push_back(std::stoul(word, nullptr, 16));
        } catch (const std::exception &) {
            return false;             // not a bitmap we understand
        }
    }
    const std::vector<unsigned long> low_first(high_first.rbegin(), high_first.rend());
    return bitmap_has(low_first, key_f11) && bitmap_has(low_first, key_f12);
}

}  // namespace

bool device_list_has_enhanced_keyboard(std::istream &devices)
{
    std::string line;
    while (std::getline(devices, line)) {
        if (line.rfind("B: KEY=", 0) == 0 && key_line_has_f11_f12(line))
            return true;
    }
    return false;
}

uint8_t keyboard_status_byte(const char *devices_path)
{
    std::ifstream devices(devices_path);
    if (!devices)
        return 0;
    return device_list_has_enhanced_keyboard(devices) ? enhanced_keyboard_flag : 0;
}
