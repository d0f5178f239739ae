// build_comm_dcb: a device control block from a mode text such as "COM1:2400,N,8,1".
#include "serial/comm_driver.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Splits at commas, dropping spaces and upper-casing the rest: "2400, n,8,1" gives "2400", "N",
// "8", "1". Even empty text yields one empty field, so the caller may take element 0 unchecked.
std::vector<std::string> fields_of(const std::string &text)
{
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == ',')
            fields.emplace_back();
        else if (c != ' ')
            fields.back() += char(std::toupper(static_cast<unsigned char>(c)));
    }
    return fields;
}

bool number_of(const std::string &field, long low, long high, long &value)
{
    // Seven digits admit the largest baud, 4000000, and keep strtol within a 32-bit long.
    if (field.empty() || field.size() > 7)
        return false;
    for (char c : field)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    value = std::strtol(field.c_str(), nullptr, 10);
    return value >= low && value <= high;
}

}  // namespace

int build_comm_dcb(const char *text, Dcb &dcb)
{
    if (!text)
        return -1;
    std::string mode = text;
    auto colon = mode.find(':');
    if (colon == std::string::npos)
        return -1;
    std::string device = fields_of(mode.substr(0, colon))[0];
    if (device != "COM1" && device != "COM2")
        return -1;
    auto fields = fields_of(mode.substr(colon + 1));
    if (fields.size() != 4)
        return -1;
    long baud, bits, stop;
    static const std::string parities = "NOEMS";   // codes 0 none, 1 odd, 2 even, 3 mark, 4 space
    // The parity field must be one character long before that character is looked up; past this
    // test baud, bits and stop are all set.
    if (!number_of(fields[0], 110, 4000000, baud) || fields[1].size() != 1
        || parities.find(fields[1][0]) == std::string::npos || !number_of(fields[2], 5, 8, bits)
        || !number_of(fields[3], 1, 2, stop))
        return -1;
    // Starts from the defaults and is copied out last, so a failure leaves the caller's block
    // untouched.
    Dcb built;
    built.baud_rate = baud;
    built.parity = uint8_t(parities.find(fields[1][0]));
    built.byte_size = uint8_t(bits);
    // The text counts stop bits but the block holds a code: 1 becomes 0, 2 stays 2.
    built.stop_bits = stop == 2 ? 2 : 0;
    built.f_binary = true;
    built.f_out_x = true;
    built.f_null = true;
    built.xon_lim = 64;
    built.xoff_lim = 256;
    built.xon_char = 0x11;
    built.xoff_char = 0x13;
    dcb = built;
    return 0;
}
