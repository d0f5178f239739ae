// The program's information options, answered before any window system starts.
#pragma once

// --help (-h) and --version print to standard output; true with `exit_code` set when the
// command line asked for one of them, false when the program is to start as usual.
bool answer_information_option(int argc, char **argv, int &exit_code);
