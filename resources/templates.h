// Dialog templates as tables: controls with id, kind, text and position in dialog units.
#pragma once

#include <span>

enum class Ctl {
    text_left, text_centre, text_right,   // static texts
    frame,                                // a blank rectangle (progress bar)
    edit, button, default_button, check_box, radio_button, group_box, list_box,
};

struct ControlTemplate {
    int id;
    Ctl kind;
    const char *text;
    int x, y, width, height;              // dialog units: 1/4 of the font's average width, 1/8 of its height
    bool disabled = false;
    bool group = false;                   // first control of a radio-button row
};

struct DialogTemplate {
    int id;
    const char *caption;
    int width, height;
    std::span<const ControlTemplate> controls;
};

const DialogTemplate *find_dialog_template(int id);
// Extra templates looked up first (tests and tools).
void add_dialog_templates(std::span<const DialogTemplate> extra);

// Each subsystem contributes its templates.
std::span<const DialogTemplate> shell_dialogs();      // about, screen image, print abort
std::span<const DialogTemplate> config_dialogs();     // open, save as, setup dialogs
std::span<const DialogTemplate> serial_dialogs();     // serial port
std::span<const DialogTemplate> dialer_dialogs();     // dialler, number selection
std::span<const DialogTemplate> transfer_dialogs();   // transfer dialogs and file selection
std::span<const DialogTemplate> setup_dialogs();      // terminal, dialer, numbers, colours, function keys
