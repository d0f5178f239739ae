// A stand-in serial line and printer for running the emulator without a device: what the
// emulator sends is kept as replies, what it prints is kept as a list of printer events.
#pragma once

#include <string>
#include <vector>

namespace host {

std::string &replies();                  // every byte the emulator sent, paced or not
std::vector<std::string> &printed();     // "open", "text L,C 'abc'", "page", "end"
void set_printer_available(bool yes);    // printer_open succeeds (default) or fails
void clear();                            // empty records; this becomes the emulator's host

}  // namespace host
