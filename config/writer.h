// Writing the settings as a configuration file.
#pragma once

#include <cstdio>
#include "serial/comm_driver.h"

// Writes the keys "Save as..." stores, each line ended by CR LF. `open_port` (1 or 2) and
// `line` (its speed, data bits, parity and stop bits) describe the port as it is now.
// False when the file reported a write error.
bool write_settings(std::FILE *file, int open_port, const Dcb &line);
