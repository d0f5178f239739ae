// Dialog templates of the serial subsystem: the Serial Port dialog (320).
#include "resources/ids.h"
#include "resources/templates.h"

namespace {

// Describes the Serial Port dialog as one constant control table, which serial_dialogs returns
// inside a one-row dialog table for the lookup by id. Radio buttons form rows of choices: the
// trailing false, true on a row's first button set disabled and group, and the buttons after it
// leave both at their defaults. For Parity, 3211 starts the row and 3212 to 3214 belong to it, so
// a new first button must take the group flag over.
constexpr ControlTemplate serial_port_controls[] = {
    {3299, Ctl::text_centre, "--- WinORX Serial Port Configuration ---", 0, 6, 200, 10},
    {3201, Ctl::text_left, "Comm Port:", 8, 22, 56, 10},
    {3202, Ctl::radio_button, "COM1", 66, 22, 36, 10, false, true},
    {3203, Ctl::radio_button, "COM2", 106, 22, 36, 10},
    {3204, Ctl::text_left, "Data Bits:", 8, 36, 56, 10},
    {3205, Ctl::radio_button, "7 Bits", 66, 36, 36, 10, false, true},
    {3206, Ctl::radio_button, "8 Bits", 106, 36, 36, 10},
    {3207, Ctl::text_left, "Stop Bits:", 8, 50, 56, 10},
    {3208, Ctl::radio_button, "1 Bit", 66, 50, 36, 10, false, true},
    {3209, Ctl::radio_button, "2 Bits", 106, 50, 36, 10},
    {3210, Ctl::text_left, "Parity:", 8, 64, 34, 10},
    {3211, Ctl::radio_button, "Odd", 44, 64, 34, 10, false, true},
    {3212, Ctl::radio_button, "Even", 80, 64, 34, 10},
    {3213, Ctl::radio_button, "Space", 116, 64, 36, 10},
    {3214, Ctl::radio_button, "None", 156, 64, 36, 10},
    {3215, Ctl::text_left, "Flow Control:", 8, 78, 52, 10},
    {3216, Ctl::radio_button, "Software", 62, 78, 44, 10, false, true},
    {3217, Ctl::radio_button, "Hardware", 107, 78, 47, 10},
    {3218, Ctl::radio_button, "None", 156, 78, 36, 10},
    {3219, Ctl::group_box, "Baud Rate", 8, 94, 184, 30},
    {3220, Ctl::radio_button, "300", 14, 107, 32, 10, false, true},
    {3221, Ctl::radio_button, "1200", 50, 107, 34, 10},
    {3222, Ctl::radio_button, "2400", 86, 107, 34, 10},
    {3223, Ctl::radio_button, "4800", 122, 107, 34, 10},
    {3224, Ctl::radio_button, "9600", 156, 107, 34, 10},
    {1, Ctl::default_button, "Ok", 44, 132, 40, 14},
    {2, Ctl::button, "Cancel", 116, 132, 40, 14},
};

// One row is enough, but it stays a table so that the lookup can treat this subsystem like the
// others.
constexpr DialogTemplate dialogs[] = {
    {dialog_serial_port, "Serial Port", 200, 155, serial_port_controls},
};

}  // namespace

std::span<const DialogTemplate> serial_dialogs()
{
    return dialogs;
}
