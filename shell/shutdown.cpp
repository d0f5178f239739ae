// The orderly end of the run after the message loop.
#include "runtime/log_file.h"
#include "serial/port.h"
#include "shell/app.h"
#include "shell/fonts.h"
#include "shell/printer.h"
#include "shell/startup.h"
#include "terminal/display.h"
#include "transfer/bplus/bplus.h"

void shut_down()
{
    close_port();
    if (log_file_open)
        log_close();
    if (terminal_state.printer_controller || terminal_state.auto_print)
        printer_end();
    if (bplus_mode) {
        bp_deactivate();
        bplus_mode = false;
    }
    set_terminal_display(nullptr);
    release_font_set();
    release_dc(main_window, main_dc);
}
