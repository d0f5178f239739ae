// CHGTERM: the Terminal dialog (310): emulation modes held as pending choices until "Ok", the
// printer modes, and "Reset", which acts at once.
#include <array>

#include "config/setup_dialogs.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "terminal/charsets.h"
#include "terminal/colours.h"
#include "terminal/display.h"
#include "terminal/host.h"
#include "terminal/state.h"

namespace {

constexpr int id_reset = 8;

// A row of radio buttons, the values they stand for in button order, and where the value lives.
struct RadioGroup {
    int first, last;
    std::array<int16_t, 3> values;
    int16_t (*get)();
    void (*set)(int16_t);
};

constexpr int terminal_group = 0, keypad_group = 1, cursor_group = 2, backspace_group = 3,
              charset_group = 5, edit_keys_group = 6;
constexpr RadioGroup groups[] = {
    {3102, 3104, {vt200, vt100, vt52},
     [] { return settings.terminal; }, [](int16_t v) { settings.terminal = v; }},
    {3106, 3107, {1, 0},
     [] { return int16_t(terminal_state.keypad_app); }, [](int16_t v) { terminal_state.keypad_app = v != 0; }},
    {3109, 3110, {1, 0},
     [] { return int16_t(terminal_state.cursor_keys_app); }, [](int16_t v) { terminal_state.cursor_keys_app = v != 0; }},
    {3112, 3113, {127, 8},
     [] { return settings.backsp; }, [](int16_t v) { settings.backsp = v; }},
    {3115, 3116, {0, 1},
     [] { return settings.screen; }, [](int16_t v) { settings.screen = v; }},
    {3118, 3120, {charset_dec, charset_ibm, charset_ansi},
     [] { return settings.charset; }, [](int16_t v) { settings.charset = v; }},
    {3122, 3123, {0, 1},
     [] { return settings.keypad; }, [](int16_t v) { settings.keypad = v; }},
    {3125, 3126, {0, 1},
     [] { return int16_t(terminal_state.display_controls); }, [](int16_t v) { terminal_state.display_controls = v != 0; }},
};
constexpr size_t group_count = std::size(groups);

constexpr int auto_wrap = 3127, auto_print = 3128, print_ctrl = 3129, bell = 3130, local_echo = 3131,
              smooth_scroll = 3132, utf8 = 3133;
struct SettingBox { int id; int16_t Settings::*field; };
constexpr SettingBox setting_boxes[] = {
    {auto_wrap, &Settings::wrap}, {bell, &Settings::bell}, {local_echo, &Settings::echo},
    {smooth_scroll, &Settings::scroll}, {utf8, &Settings::utf8},
};

std::array<int16_t, group_count> pending;

void show_choice(Window dlg, size_t group, int16_t value)
{
    const RadioGroup &g = groups[group];
    pending[group] = value;
    int checked = 0;           // a value no button stands for checks none
    for (int id = g.first; id <= g.last; ++id)
        if (g.values[size_t(id - g.first)] == value)
            checked = id;
    check_radio_button(dlg, g.first, g.last, checked);
}

// The printer modes as "Print Ctrl" and "Auto Print" ask: never both on, one print job for
// whichever is on, the job ended when neither is.
void apply_printer_modes(Window owner, bool want_controller, bool want_auto_print)
{
    TerminalState &t = terminal_state;
    // Both asked for: the mode already on stays, else the printer controller wins.
    if (want_controller && want_auto_print) {
        want_controller = !t.auto_print;
        want_auto_print = t.auto_print;
    }
    if (want_controller == t.printer_controller && want_auto_print == t.auto_print)
        return;
    const bool job_open = t.printer_controller || t.auto_print;
    if (!want_controller && !want_auto_print) {
        terminal_host().printer_end();
    } else if (!job_open && !terminal_host().printer_open(owner)) {
        return;                // the printing layer has told the user why
    }
    // A job already open carries over from one mode to the other.
    t.printer_controller = want_controller;
    t.auto_print = want_auto_print;
}

void init_dialog(Window dlg)
{
    if (settings.terminal < vt200 || settings.terminal > vt52)
        settings.terminal = vt200;
    for (size_t i = 0; i < group_count; ++i)
        show_choice(dlg, i, groups[i].get());
    // The small window and the maximised one have only the DEC fonts.
    const bool charsets_usable = !terminal_state.small_window && terminal_state.screen_rows <= standard_rows;
    for (int id = groups[charset_group].first; id <= groups[charset_group].last; ++id)
        enable_dlg_item(dlg, id, charsets_usable);
    for (const auto &box : setting_boxes)
        check_dlg_button(dlg, box.id, settings.*box.field != 0);
    check_dlg_button(dlg, auto_print, terminal_state.auto_print);
    check_dlg_button(dlg, print_ctrl, terminal_state.printer_controller);
}

void press_ok(Window dlg)
{
    set_focus(dlg_item(dlg, id_cancel));
    enable_dlg_item(dlg, id_ok, false);
    for (size_t i = 0; i < group_count; ++i)
        groups[i].set(pending[i]);
    for (const auto &box : setting_boxes)
        settings.*box.field = is_dlg_button_checked(dlg, box.id) ? 1 : 0;
    apply_printer_modes(dlg, is_dlg_button_checked(dlg, print_ctrl), is_dlg_button_checked(dlg, auto_print));
    if (open_port > 0)
        port_terminal_type();
    end_dialog(dlg, 1);
}

void press_reset(Window dlg)
{
    set_focus(dlg_item(dlg, id_cancel));
    enable_dlg_item(dlg, id_reset, false);
    settings.terminal = vt200;
    terminal_state.keypad_app = terminal_state.cursor_keys_app = false;
    settings.backsp = 127;
    settings.keypad = 0;
    settings.wrap = settings.bell = 1;
    settings.scroll = settings.echo = 0;
    terminal_state.insert_mode = false;
    apply_printer_modes(dlg, false, false);
    if (charset_is_dec()) {
        use_font(normal_size_font(false));
        terminal_display().caret_recreated();     // the cell follows the font
    }
    terminal_state.sgr_attr = 0;
    terminal_state.pen = {};
    update_drawing_colours();

    for (size_t group : {terminal_group, keypad_group, cursor_group, backspace_group, edit_keys_group})
        show_choice(dlg, group, groups[group].get());
    for (const auto &box : setting_boxes)
        check_dlg_button(dlg, box.id, settings.*box.field != 0);
    check_dlg_button(dlg, auto_print, false);
    check_dlg_button(dlg, print_ctrl, false);

    // A transmitter held by the far end's XOFF or by a dropped RTS may go on.
    if (open_port > 0)
        terminal_host().resume_output();
}

}  // namespace

int CHGTERM(Window dlg, Msg m, uintptr_t wparam, intptr_t)
{
    if (m == Msg::init_dialog) {
        init_dialog(dlg);
        return 1;
    }
    if (m != Msg::command)
        return 0;
    const int id = int(wparam & 0xFFFF);
    switch (id) {
    case id_ok: press_ok(dlg); return 1;
    case id_reset: press_reset(dlg); return 1;
    case id_cancel: end_dialog(dlg, 0); return 1;
    case auto_wrap: case auto_print: case print_ctrl: case bell: case local_echo: case smooth_scroll: case utf8:
        check_dlg_button(dlg, id, !is_dlg_button_checked(dlg, id));
        return 1;
    }
    for (size_t i = 0; i < group_count; ++i)
        if (id >= groups[i].first && id <= groups[i].last) {
            show_choice(dlg, i, groups[i].values[size_t(id - groups[i].first)]);
            return 1;
        }
    return 0;
}
