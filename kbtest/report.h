// What kbtest prints for a keyboard status byte, and the byte given in KBTEST_FLAGS.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

std::string kbtest_report(uint8_t keyboard_status);

// "16" or "0x10": a byte in decimal or 0x-prefixed hexadecimal; nothing for anything else.
std::optional<uint8_t> parse_status_override(const char *text);
