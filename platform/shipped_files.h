// Files shipped with the program (a default ORX.GLB), found from where the program lies.
#pragma once

#include <string>

// The path of `name` in the program's data directory, share/PROGRAM (share/winorx for winorx):
// beside the installed program's bin/, or in the build tree next to the program; empty when absent.
std::string shipped_data_file(const std::string &name);
