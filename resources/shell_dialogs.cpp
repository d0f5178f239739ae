// Dialog templates of the application shell.
#include "resources/ids.h"
#include "resources/templates.h"

namespace {

// Holds the About and Screen Image dialogs as constant tables, which shell_dialogs returns as one
// span for the lookup by id. The three texts of the About box share the id -1, so an id cannot
// tell them apart. The texts of the capture dialog have ids of their own.
constexpr ControlTemplate about_controls[] = {
    {-1, Ctl::text_centre, "W i n O R X", 0, 8, 160, 10},
    {-1, Ctl::text_centre, "VT220 Terminal Emulator", 0, 22, 160, 10},
    {-1, Ctl::text_centre, "Version 1.0 for Linux", 0, 34, 160, 10},
    {1, Ctl::default_button, "Ok", 60, 52, 40, 14},
};

constexpr ControlTemplate screen_image_controls[] = {
    {2301, Ctl::text_centre, "WinORX Screen Capture", 0, 6, 190, 10},
    {2302, Ctl::text_left, "File Name:", 10, 24, 44, 10},
    {2303, Ctl::edit, "", 56, 22, 124, 12},
    {1, Ctl::default_button, "Ok", 40, 44, 44, 14},
    {2, Ctl::button, "Cancel", 106, 44, 44, 14},
};

constexpr DialogTemplate dialogs[] = {
    {dialog_about, "About WinORX", 160, 74, about_controls},
    {dialog_screen_image, "Screen Image", 190, 65, screen_image_controls},
};

}  // namespace

std::span<const DialogTemplate> shell_dialogs()
{
    return dialogs;
}
