// Dialog templates of the config subsystem: Open (340) and Save as (330).
#include "resources/ids.h"
#include "resources/templates.h"

namespace {

constexpr ControlTemplate open_controls[] = {
    {3400, Ctl::text_centre, "-- WinORX Config Files --", 0, 6, 160, 10},
    {3401, Ctl::text_left, "", 8, 20, 144, 10},
    {3402, Ctl::list_box, "", 8, 34, 96, 84},
    {1, Ctl::default_button, "&Open", 114, 40, 38, 14},
    {2, Ctl::button, "Cancel", 114, 62, 38, 14},
};

constexpr ControlTemplate save_controls[] = {
    {3301, Ctl::text_centre, "--- S a v e   C o n f i g u r a t i o n ---", 0, 6, 244, 10},
    {3302, Ctl::text_left, "File Name:", 8, 24, 56, 10},
    {3308, Ctl::edit, "", 68, 22, 168, 12},
    {3303, Ctl::text_left, "System Name:", 8, 40, 56, 10},
    {3309, Ctl::edit, "", 68, 38, 168, 12},
    {3305, Ctl::text_left, "Answerback:", 8, 56, 56, 10},
    {3310, Ctl::edit, "", 68, 54, 168, 12},
    {3306, Ctl::text_left, "Login File:", 8, 72, 56, 10},
    {3311, Ctl::edit, "", 68, 70, 168, 12},
    // Each radio button holds its indicator and the whole protocol name.
    {3307, Ctl::group_box, "Default Protocol", 8, 88, 228, 28},
    {3312, Ctl::radio_button, "Kermit", 14, 100, 44, 10, false, true},
    {3313, Ctl::radio_button, "Xmodem", 59, 100, 44, 10},
    {3314, Ctl::radio_button, "Ymodem", 104, 100, 44, 10},
    {3315, Ctl::radio_button, "Zmodem", 149, 100, 44, 10},
    {3316, Ctl::radio_button, "None", 194, 100, 36, 10},
    {1, Ctl::default_button, "Ok", 62, 124, 40, 14},
    {2, Ctl::button, "Cancel", 142, 124, 40, 14},
};

constexpr DialogTemplate dialogs[] = {
    {dialog_open, nullptr, 160, 126, open_controls},
    {dialog_save_as, nullptr, 244, 146, save_controls},
};

}  // namespace

std::span<const DialogTemplate> config_dialogs()
{
    return dialogs;
}
