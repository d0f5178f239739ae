// Dialog templates of the dialler: the dialler itself and the number selection.
#include "resources/ids.h"
#include "resources/templates.h"

namespace {

// Lays out the dialler and the phone number selection as constant control tables, each tied by a
// dialog row to an id from ids.h, a caption and a size, and returned as one span for
// find_dialog_template to search.
constexpr ControlTemplate dialler_controls[] = {
    {4101, Ctl::text_left, "&Connect to:", 8, 10, 50, 9},
    {4103, Ctl::edit, "", 60, 8, 110, 12},
    {4102, Ctl::text_left, "&Timeout:", 8, 28, 50, 9},
    {4104, Ctl::edit, "", 60, 26, 30, 12},
    {4105, Ctl::text_centre, "", 8, 46, 162, 9},
    {4106, Ctl::check_box, "&Minimize", 8, 62, 60, 12},
    {1, Ctl::default_button, "&Dial", 76, 80, 44, 14},
    {2, Ctl::button, "Cancel", 126, 80, 44, 14},
};

constexpr ControlTemplate number_controls[] = {
    {103, Ctl::text_centre, "-- WinORX Phone Number Selection --", 4, 6, 172, 9},
    {4202, Ctl::list_box, "", 10, 20, 160, 84},
    {1, Ctl::default_button, "Ok", 36, 110, 44, 14},
    {2, Ctl::button, "Cancel", 100, 110, 44, 14},
};

constexpr DialogTemplate dialogs[] = {
    {dialog_dialer, "WinORX Dialer", 178, 100, dialler_controls},
    {dialog_phone_numbers, "Phone Numbers", 180, 130, number_controls},
};

}  // namespace

std::span<const DialogTemplate> dialer_dialogs()
{
    // The span owns nothing; it stays valid because the table has static storage.
    return dialogs;
}
