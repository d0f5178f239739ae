// The program's emulator host over serial/port.h and the printing layer.
#include "shell/terminal_host.h"

#include "serial/port.h"
#include "shell/printer.h"

bool PortAndPrinterHost::line_open() const { return open_port != 0; }
void PortAndPrinterHost::reply(const char *text) { port_str(text); }
void PortAndPrinterHost::reply_byte(uint8_t byte) { put_port(byte); }
void PortAndPrinterHost::reply_paced(const char *text) { send_paced(text); }
void PortAndPrinterHost::send_break() { comm_break(); }

void PortAndPrinterHost::set_rts(bool on)
{
    escape_comm_function(comm_id, on ? CommFunction::set_rts : CommFunction::clr_rts);
}

void PortAndPrinterHost::resume_output() { ::resume_output(); }

bool PortAndPrinterHost::printer_open(Window owner) { return ::printer_open(owner) != 0; }
void PortAndPrinterHost::printer_text(const uint8_t *chars, int count) { ::printer_text(chars, count); }
void PortAndPrinterHost::printer_end() { ::printer_end(); }
int PortAndPrinterHost::printer_column() const { return ::printer_column; }
void PortAndPrinterHost::set_printer_column(int column) { ::printer_column = int16_t(column); }
int PortAndPrinterHost::page_width() const { return ::page_width; }

void PortAndPrinterHost::printer_line_feed()
{
    if (++printer_line > page_length)
        printer_new_page();
}

PortAndPrinterHost &port_and_printer_host()
{
    static PortAndPrinterHost host;
    return host;
}
