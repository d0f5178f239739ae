// A printing layer that prints nothing, for tests of code that links the emulator but prints nothing.
#include "shell/printer.h"

int16_t printer_column, printer_line, page_width = 80, page_length = 66;
bool print_failed;
int printer_open(Window) { return 0; }
void printer_text(const uint8_t *, int) {}
void printer_new_page() {}
void printer_end() {}
