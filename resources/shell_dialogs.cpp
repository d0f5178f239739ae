// Dialog templates of the application shell.
#include "resources/templates.h"

namespace {

constexpr ControlTemplate about_controls[] = {
    {-1, Ctl::text_centre, "W i n O R X", 0, 8, 160, 10},
    {-1, Ctl::text_centre, "VT220 Terminal Emulator", 0, 22, 160, 10},
    {-1, Ctl::text_centre, "Version 1.0 for Linux", 0, 34, 160, 10},
    {1, Ctl::default_button, "Ok", 60, 52, 40, 14},
};

constexpr DialogTemplate dialogs[] = {
    {110, "About WinORX", 160, 74, about_controls},
};

}  // namespace

std::span<const DialogTemplate> shell_dialogs()
{
    return dialogs;
}
