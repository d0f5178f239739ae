// A stand-in serial line and printer: replies and printed text are recorded for the caller.
#include "tools/orx-screen/host.h"

#include <cstring>
#include "serial/port.h"
#include "shell/printer.h"

namespace {
std::string reply_bytes;
std::vector<std::string> printer_events;
bool printer_available = true;
}  // namespace

namespace host {
std::string &replies() { return reply_bytes; }
std::vector<std::string> &printed() { return printer_events; }
void set_printer_available(bool yes) { printer_available = yes; }
void clear()
{
    reply_bytes.clear();
    printer_events.clear();
    printer_available = true;
}
}  // namespace host

int16_t comm_id = 0;
int16_t open_port = 1;
bool xoff_sent = false;

unsigned comm_pending() { return 0; }

int put_port(uint8_t byte)
{
    reply_bytes += char(byte);
    return 1;
}

int port_str(const char *text)
{
    reply_bytes += text;
    return 1;
}

// Caret notation as the real line sends it, without the 50 ms pacing.
int send_paced(const char *text)
{
    for (size_t i = 0; text[i]; ++i) {
        if (text[i] != '^') {
            put_port(uint8_t(text[i]));
            continue;
        }
        char c = text[i + 1];
        if (!c) break;
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c >= 0x40 && c <= 0x5F) put_port(uint8_t(c & 0x1F));
        ++i;
    }
    return 1;
}

int16_t printer_column = 0, printer_line = 0, page_width = 80, page_length = 60;
bool print_failed = false;

int printer_open(Window)
{
    if (!printer_available) return 0;
    printer_column = printer_line = 0;
    print_failed = false;
    printer_events.push_back("open");
    return 1;
}

void printer_text(const uint8_t *chars, int count)
{
    printer_events.push_back("text " + std::to_string(printer_line) + "," + std::to_string(printer_column) + " '" +
                             std::string(reinterpret_cast<const char *>(chars), size_t(count)) + "'");
    printer_column = int16_t(printer_column + count);
    if (printer_column < page_width) return;
    printer_column = 0;
    if (printer_line < page_length) {
        ++printer_line;
        return;
    }
    printer_new_page();
}

void printer_new_page()
{
    printer_events.push_back("page");
    printer_line = printer_column = 0;
}

void printer_end()
{
    printer_events.push_back("end");
}
