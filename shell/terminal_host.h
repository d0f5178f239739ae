// The emulator's host in the program: replies, keys and flow nudges go to the open port, the
// printer modes print through the printing layer.
#pragma once

#include "terminal/host.h"

class PortAndPrinterHost : public TerminalHost {
public:
    bool line_open() const override;
    void reply(const char *text) override;
    void reply_byte(uint8_t byte) override;
    void reply_paced(const char *text) override;
    void send_break() override;
    void set_rts(bool on) override;
    void resume_output() override;

    bool printer_open(Window owner) override;
    void printer_text(const uint8_t *chars, int count) override;
    void printer_end() override;
    int printer_column() const override;
    void set_printer_column(int column) override;
    int page_width() const override;
    void printer_line_feed() override;
};

PortAndPrinterHost &port_and_printer_host();
