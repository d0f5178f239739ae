// The emulator's calls out to the line and the printer: replies and keys to the far end, its
// receive flow, and the print job of the printer modes. Every verb does nothing (and no printer
// opens) until the shell sets a host.
#pragma once

#include <cstdint>
#include "platform/window.h"

class TerminalHost {
public:
    virtual ~TerminalHost() = default;

    virtual bool line_open() const { return false; }
    // Sent as they are, a report or a key's code.
    virtual void reply(const char * /*text*/) {}
    virtual void reply_byte(uint8_t /*byte*/) {}
    // Caret notation (^M is CR), one character at a time with a pause after each.
    virtual void reply_paced(const char * /*text*/) {}
    virtual void send_break() {}
    // Hardware handshake: RTS low asks the far end to pause.
    virtual void set_rts(bool /*on*/) {}
    // After a hold or a reset: RTS raised under hardware handshake, otherwise the comm driver's
    // transmitter, if an XOFF holds it, goes on.
    virtual void resume_output() {}

    // One print job at a time; text goes at the printer position, which wraps to the next line
    // and page by itself.
    virtual bool printer_open(Window /*owner*/) { return false; }
    virtual void printer_text(const uint8_t * /*chars*/, int /*count*/) {}
    virtual void printer_end() {}
    virtual int printer_column() const { return 0; }
    virtual void set_printer_column(int /*column*/) {}
    virtual int page_width() const { return 80; }
    virtual void printer_line_feed() {}       // the next line, or the next page after the last
};

TerminalHost &terminal_host();
void set_terminal_host(TerminalHost *host);   // nullptr: back to the host that does nothing
