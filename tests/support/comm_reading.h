// Reading a comm device in tests: what arrives within a time limit.
#pragma once

#include <cstddef>
#include <string>

#include "platform/comm.h"

// Reads until `want` bytes came, the line was lost or `ms` milliseconds passed.
std::string read_for(CommDevice &d, size_t want, int ms);
