// Start-up in its fixed order, the message loop and the orderly end of the run.
#include "shell/startup.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "config/load.h"
#include "platform/dialog.h"
#include "resources/ids.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "shell/connect_commands.h"
#include "shell/view.h"
#include "terminal/colours.h"

Window main_window = no_window;
Dc main_dc = 0;
bool command_line_named_file = false;

namespace {

constexpr const char *class_title = "WinORX";
void empty_text_fields()
{
    settings.name[0] = settings.init[0] = settings.answerback[0] = 0;
    settings.login[0] = settings.dialprefix[0] = settings.dialsuffix[0] = 0;
}

void message_loop()
{
    Message m;
    while (get_message(m)) {
        // The keypad divide and Num Lock keys keep their key-down form on an enhanced keyboard.
        bool untranslated = settings.keyboard != 1 && (m.wparam == 0x6F || m.wparam == 0x90) &&
                            (m.type == Msg::key_down || m.type == Msg::key_up);
        if (!untranslated)
            translate_message(m);
        dispatch_message(m);
    }
}

}  // namespace

int winorx_main(int argc, char **argv)
{
    int code = 0;
    if (!start_program(argc > 1 ? argv[1] : nullptr, code))
        return code;
    message_loop();
    shut_down();
    return quit_code();
}

bool start_program(const char *command_line, int &exit_code)
{
    exit_code = 0;
    fg_colour = 0x000000;
    bg_colour = 0xFFFFFF;
    empty_text_fields();
    if (add_font_resource("VT220.FON") <= 0)
        return false;

    settings.config_file[0] = 0;
    command_line_named_file = false;
    if (command_line && command_line[0]) {
        if (std::strlen(command_line) > size_t(config_file_len)) {
            std::fprintf(stderr, "winorx: configuration file name longer than %d characters: %s\n",
                         config_file_len, command_line);
            exit_code = 2;
            return false;
        }
        std::snprintf(settings.config_file, sizeof settings.config_file, "%s", command_line);
        command_line_named_file = true;
    } else if (!find_file_ignoring_case("default.vt").empty()) {
        std::snprintf(settings.config_file, sizeof settings.config_file, "default.vt");
    }

    main_window = create_main_window(class_title, VTWNDPROC, settings.winpos_x, settings.winpos_y, 0, 0);
    if (!main_window)
        return false;

    show_window(main_window, Show::normal);
    update_window(main_window);
    set_window_title(main_window);
    show_scroll_bar(main_window, true);
    if (settings.screen)
        apply_startup_inverse(main_window);
    if (settings.hello)
        dialog_box(dialog_about, main_window, ABOUT);
    if (OpenPort(main_window) == 1)
        enable_port_items();
    if (open_port && command_line_named_file && settings.phone[0][0])
        dial_command(main_window);
    return true;
}

int ABOUT(Window dlg, Msg m, uintptr_t, intptr_t)
{
    if (m == Msg::init_dialog)
        return 1;
    if (m == Msg::command) {
        end_dialog(dlg, 1);
        return 1;
    }
    return 0;
}
