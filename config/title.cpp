// The main window's caption: the program's name and the system or file being used.
#include <string>

#include "config/load.h"
#include "settings/settings.h"

void set_window_title(Window main)
{
    std::string title = "WinORX";
    const char *shown = settings.name[0] ? settings.name : settings.config_file;
    if (shown[0])
        title += std::string(" - ") + shown;
    set_window_text(main, title.c_str());
}
