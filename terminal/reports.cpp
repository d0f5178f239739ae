// Replies to the host, resets, conformance level, user-defined keys, printer modes and VT52 entry.
#include "terminal/reports.h"

#include <cstdio>
#include <cstring>
#include "terminal/charsets.h"
#include "terminal/colours.h"
#include "terminal/display.h"
#include "terminal/host.h"
#include "terminal/parser.h"
#include "terminal/screen.h"

namespace {

TerminalState &t = terminal_state;

void reply(const char *format, int a = 0, int b = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, t.csi_prefix, a, b);
    terminal_host().reply(text);
}

void set_prefixes()
{
    std::strcpy(t.csi_prefix, t.seven_bit_replies ? "\x1b[" : "\x9b");
    std::strcpy(t.ss3_prefix, t.seven_bit_replies ? "\x1bO" : "\x8f");
}

void primary_attributes()
{
    if (settings.terminal == vt200) reply("%s?62;1;2;6;8;9c");
    else if (settings.terminal == vt100) reply("%s?1;2c");
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

void clear_udks()
{
    for (UdkEntry &e : t.udk_table) {
        e.text[0] = 0;
        e.locked = 0;
    }
    t.udk_total = 0;
}

UdkEntry *udk_entry(long key)
{
    for (UdkEntry &e : t.udk_table)
        if (e.key == key) return &e;
    return nullptr;
}

// One definition's hexadecimal text: pairs of hex digits give bytes, other pairs are skipped.
void define_key(UdkEntry &entry, const char *hex, int length, bool lock)
{
    if (entry.locked) return;
    char bytes[dcs_size / 2 + 1];
    int k = 0;
    for (int i = 0; i + 1 < length; i += 2)
        if (is_hex(hex[i]) && is_hex(hex[i + 1])) bytes[k++] = char(hex_value(hex[i]) * 16 + hex_value(hex[i + 1]));
    int u = t.udk_total - int(std::strlen(entry.text));
    if (u < 0) u = 0;
    if (u + k > udk_total_limit) return;
    std::memcpy(entry.text, bytes, size_t(k));
    entry.text[k] = 0;
    t.udk_total = int16_t(u + k);
    if (lock) entry.locked = 1;
}

// CSI > c and CSI > 0 c; other secondary parameters are not answered.
bool secondary_request_is_plain()
{
    const char *s = t.csi_params[0] + 1;
    while (*s == '0') ++s;
    return *s == 0;
}

bool printer_mode_on()
{
    return t.printer_controller || t.auto_print;
}

}  // namespace

void device_attributes()
{
    if (param_lead(0) != '>') {
        primary_attributes();
    } else if (settings.terminal == vt200 && secondary_request_is_plain()) {
        reply("%s>1;10;0c");
    }
}

void device_attributes_request()
{
    primary_attributes();
}

void device_status_report()
{
    if (param_lead(0) == '?') {
        switch (private_param(0)) {
        case 15: reply("%s?10n"); break;                  // printer ready
        case 25: {                                        // user-defined keys locked?
            bool locked = false;
            for (const UdkEntry &e : t.udk_table) locked = locked || e.locked;
            reply(locked ? "%s?21n" : "%s?20n");
            break;
        }
        case 26: reply("%s?27;1n"); break;                // keyboard language: North American
        default: break;
        }
        return;
    }
    switch (param(0)) {
    case 5: reply("%s0n"); break;
    case 6: reply("%s%d;%dR", t.cursor_row + 1, t.cursor_col + 1); break;
    default: break;
    }
}

void soft_reset_request()
{
    if (settings.terminal == vt200) terminal_reset(false);
}

void conformance_level()
{
    int level = param(0);
    if (level == 61) {
        settings.terminal = vt100;
        t.seven_bit_replies = true;
    } else if (level == 62) {
        settings.terminal = vt200;
        int controls = param(1);
        if (controls == 1) t.seven_bit_replies = true;
        else if (controls == 0 || controls == 2) t.seven_bit_replies = false;
    }
    set_prefixes();
    terminal_reset(false);
}

void media_copy()
{
    if (param_lead(0) == '?') return;
    if (param(0) == 5 && !t.printer_controller) {
        if (t.auto_print) {
            t.printer_controller = true;
            t.auto_print = false;
        } else if (terminal_host().printer_open(terminal_hooks.main_window)) {
            t.printer_controller = true;
        }
    }
}

void select_control_transmission(uint8_t final_byte)
{
    if (final_byte != 'F' && final_byte != 'G') return;
    // In UTF-8 mode bytes 0x80-0x9F belong to characters: replies stay 7-bit.
    if (settings.utf8 && final_byte == 'G') return;
    t.seven_bit_replies = final_byte == 'F';
    set_prefixes();
}

void start_device_control_string()
{
    if (settings.terminal != vt200) return;
    std::memset(t.dcs_buffer, 0, sizeof t.dcs_buffer);
    t.dcs_active = true;
}

void end_device_control_string()
{
    if (settings.terminal != vt200) return;
    udk_load(t.dcs_buffer);
    t.dcs_active = false;
}

void bplus_identification()
{
    if (t.bplus_enabled && terminal_hooks.bplus_identify) terminal_hooks.bplus_identify();
}

void terminal_reset(bool hard)
{
    t.insert_mode = t.origin_mode = t.keypad_app = t.cursor_keys_app = false;
    settings.wrap = 0;
    t.top_margin = 0;
    t.bottom_margin = int16_t(t.screen_rows - 1);
    reset_character_sets();
    update_screen_cols();
    t.sgr_attr = t.special_attr = t.protect_attr = 0;
    t.pen = {};
    update_drawing_colours();
    set_underline_font(false);
    t.saved_cursor = SavedCursor{0, 0, 0, t.gl_set, t.gr_set, t.g_fonts, 0, 0, 0, {}};
    t.saved_valid = true;
    if (hard) {
        if (terminal_hooks.reload_configuration) terminal_hooks.reload_configuration();
        scroll_region(0, 0, t.screen_rows - 1, t.screen_cols - 1, 0, 0);
        cursor_goto(0, 0);
        t.wrap_pending = false;
        clear_udks();
        terminal_host().resume_output();
    }
    terminal_display().caret_recreated();
}

void udk_load(const char *string)
{
    char s[dcs_size + 1];
    std::strncpy(s, string, dcs_size);
    s[dcs_size] = 0;
    const char *bar = std::strchr(s, '|');
    if (!bar) return;

    // Pc and Pl are read from the first eight characters only.
    long pc = 0, pl = 0;
    int i = 0;
    for (; i < 8 && s[i] && s[i] != ';' && s[i] != '|'; ++i)
        if (is_digit(s[i])) pc = pc * 10 + (s[i] - '0');
    if (s[i] == ';') ++i;
    for (; i < 8 && s[i] && s[i] != '|'; ++i)
        if (is_digit(s[i])) pl = pl * 10 + (s[i] - '0');
    if (pc == 0) clear_udks();

    const char *p = bar + 1;
    while (*p) {
        long key = 0;
        int digits = 0;
        for (; *p && *p != '/'; ++p)
            if (is_digit(*p) && digits < 7) key = key * 10 + (*p - '0'), ++digits;
        if (!*p) return;
        UdkEntry *entry = udk_entry(key);
        if (!entry) {
            p = std::strchr(p, ';');
            if (!p) return;
            ++p;
            continue;
        }
        const char *hex = ++p;
        while (*p && *p != ';') ++p;
        define_key(*entry, hex, int(p - hex), pl == 0);
        if (!*p) return;
        ++p;
    }
}

const char *udk_string(int key)
{
    UdkEntry *e = udk_entry(key);
    return e ? e->text : nullptr;
}

void enter_vt52()
{
    t.vt52_return_terminal = settings.terminal;
    settings.terminal = vt52;
    t.seven_bit_replies = true;
    set_prefixes();
}

void leave_printer_controller()
{
    terminal_host().printer_end();
    t.printer_controller = false;
}

void auto_print_on()
{
    if (!printer_mode_on() && terminal_host().printer_open(terminal_hooks.main_window)) t.auto_print = true;
}

void auto_print_off()
{
    if (!t.auto_print) return;
    terminal_host().printer_end();
    t.auto_print = false;
}

void printer_controller_on()
{
    if (t.printer_controller) return;
    if (t.auto_print) {
        t.printer_controller = true;
        t.auto_print = false;
    } else if (terminal_host().printer_open(terminal_hooks.main_window)) {
        t.printer_controller = true;
    }
}

void printer_controller_off()
{
    if (t.printer_controller) leave_printer_controller();
}
