// The printing layer: one print job on the default printer, text placed at the printer position.
#pragma once

#include <cstdint>
#include <string>
#include "platform/gdi.h"
#include "platform/window.h"

extern int16_t printer_column;    // column of the next text, from 0
extern int16_t printer_line;      // line of the next text, from 0 to page_length inclusive
extern int16_t page_width;        // characters per line
extern int16_t page_length;
extern bool print_failed;

int printer_open(Window owner);   // 1 job started, 0 failed (a message has been shown)
void printer_text(const uint8_t *chars, int count);
void printer_new_page();
void printer_end();

// The abort procedure of the job; the spooler calls it while it works. Always goes on.
bool PRINTABORT(Dc dc, int code);

// The profile's default printer "name,driver,port", split at its first two commas.
struct PrinterDevice { std::string name, driver, port; };
PrinterDevice split_printer_device(const std::string &entry);
