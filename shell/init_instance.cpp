// The main window's creation: settings files, fonts, window size, poll timer and screen model.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/load.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/shipped_files.h"
#include "resources/ids.h"
#include "resources/menu.h"
#include "runtime/log_file.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "shell/connect_commands.h"
#include "shell/drawer.h"
#include "shell/fonts.h"
#include "shell/terminal_host.h"
#include "shell/view.h"
#include "terminal/charsets.h"
#include "terminal/colours.h"
#include "terminal/display.h"
#include "terminal/keyboard.h"
#include "transfer/bplus/bplus.h"

namespace {

// Hard reset: the configuration file again, the port reopened, the title.
void reload_configuration()
{
    std::FILE *f = std::fopen(find_file_ignoring_case(settings.config_file).c_str(), "rb");
    if (!f)
        return;
    load_settings(f);
    if (OpenPort(main_window) == 1)
        set_window_title(main_window);
}

void menu_command(int id)
{
    post_message(main_window, Msg::command, uintptr_t(id));
}

void wire_emulator()
{
    terminal_hooks.log_received = log_write;
    terminal_hooks.reload_configuration = reload_configuration;
    terminal_hooks.fit_columns = fit_columns;
    terminal_hooks.bplus_identify = bp_ident_reply;
    terminal_hooks.main_window = main_window;
    keyboard_hooks.run_script = run_script_from_key;
    keyboard_hooks.menu_command = menu_command;
    terminal_state.display_height = int16_t(screen_height());
    terminal_state.display_colours = display_colours();
    set_terminal_display(&window_drawer());
    set_terminal_host(&port_and_printer_host());
}

void clear_host_fields()
{
    settings.name[0] = settings.init[0] = settings.dialprefix[0] = 0;
    settings.dialsuffix[0] = settings.answerback[0] = settings.login[0] = 0;
    for (auto &p : settings.phone)
        p[0] = 0;
    for (auto &f : settings.fkey)
        f[0] = 0;
}

// Reads a settings file when it can be opened; a missing one is passed over.
bool load_file(const std::string &path)
{
    std::FILE *f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    load_settings(f);
    return true;
}

// The user's own configuration directory: $XDG_CONFIG_HOME, else ~/.config (a relative
// XDG_CONFIG_HOME is not a valid one and is passed over, as the XDG rules say).
std::string user_config_dir()
{
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char *home = std::getenv("HOME");
    return home && home[0] ? std::string(home) + "/.config" : std::string();
}

// The places of ORX.GLB in the order they are tried; the first one that opens is read.
std::vector<std::string> global_settings_candidates()
{
    std::vector<std::string> paths{find_file_ignoring_case("ORX.GLB")};
    if (const char *dir = std::getenv("VT_DIR"); dir && dir[0])
        paths.push_back(find_file_ignoring_case(std::string(dir) + "/ORX.GLB"));
    if (std::string config = user_config_dir(); !config.empty())
        paths.push_back(find_file_ignoring_case(config + "/winorx/ORX.GLB"));
    paths.push_back(shipped_data_file("ORX.GLB"));
    return paths;
}

void read_global_settings()
{
    for (const std::string &path : global_settings_candidates())
        if (load_file(path))
            return;
    message_box(main_window, "ORX.GLB Not Found!", nullptr, mb_icon_exclamation);
}

// Commands that no subsystem carries out yet stay greyed.
void grey_unavailable_items()
{
    for (const auto &popup : main_menu())
        for (const auto &item : popup.items)
            if (item.id && !command_available(item.id))
                enable_menu_item(item.id, MenuState::greyed);
}

}  // namespace

bool init_instance(Window w)
{
    main_window = w;
    clear_host_fields();
    main_dc = get_dc(w);
    read_global_settings();
    if (settings.config_file[0]) {
        std::string upper = settings.config_file;
        for (auto &c : upper)
            c = char(std::toupper(uint8_t(c)));
        load_file(find_file_ignoring_case(upper));
    }
    if (display_colours() < 8)
        enable_menu_item(menu_colours, MenuState::greyed);
    grey_unavailable_items();

    set_bk_opaque(main_dc, true);
    compute_base_cell();
    if (!create_font_set()) {
        message_box(w, "CreateFont Error!", nullptr, mb_icon_stop);
        return false;
    }
    terminal_init();
    wire_emulator();
    update_drawing_colours();
    use_font(settings.charset == charset_ibm    ? FontId::oem_fixed
             : settings.charset == charset_ansi ? FontId::system
                                                : terminal_state.g_fonts[terminal_state.gl_set]);
    fit_window(w, 80, 2);
    Rect r = window_rect(w);
    if (r.width() < screen_width())
        move_window(w, settings.winpos_x, settings.winpos_y, r.width(), r.height());
    else
        move_window(w, 0, 5, r.width(), r.height());
    set_scroll_range(w, history_size, history_size);
    set_scroll_pos(w, history_size);
    if (!set_timer(w, poll_timer, poll_period_ms)) {
        message_box(w, "SetTimer Failed!", "ORX", mb_icon_exclamation);
        return false;
    }
    comm_notify_input(reception_wake);
    numlock_on();
    return true;
}
