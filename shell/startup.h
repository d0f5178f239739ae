// Start-up, the message loop and the orderly end of the run.
#pragma once

// The whole run of the terminal program: argv[1] is the configuration file name.
int winorx_main(int argc, char **argv);
// Start-up up to the message loop: false when the program is to end with `exit_code`.
bool start_program(const char *command_line, int &exit_code);
// After the message loop: port, log, printer, B-Plus and screen released.
void shut_down();
