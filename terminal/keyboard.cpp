// The keyboard encoder: cursor keys, keypad, PF keys, editing keys, function keys with the
// user's strings and the host's user-defined keys, Break and Hold Screen.
#include "terminal/keyboard.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "resources/ids.h"
#include "settings/settings.h"
#include "terminal/host.h"
#include "terminal/state.h"

KeyboardHooks keyboard_hooks;

namespace {

TerminalState &t = terminal_state;

constexpr char ESC = 0x1B;
constexpr uint8_t XON = 0x11, XOFF = 0x13;

struct KeyState {
    bool shift, ctrl;
    std::string buffer;          // the key's sequence, sent in one piece at the end
};

bool is_vt52() { return settings.terminal == Terminal::vt52; }
bool is_vt200() { return settings.terminal == Terminal::vt200; }

void csi(KeyState &k, const char *tail) { k.buffer += t.csi_prefix; k.buffer += tail; }
void ss3(KeyState &k, char c) { k.buffer += t.ss3_prefix; k.buffer += c; }
void esc(KeyState &k, char c) { k.buffer += ESC; k.buffer += c; }

// PF1-PF4 use the SS3 form whatever the keypad mode; VT52 has its own.
void pf(KeyState &k, int n)
{
    char c = char('P' + n - 1);
    if (is_vt52())
        esc(k, c);
    else
        ss3(k, c);
}

// A keypad key in application or numeric form: `app` is the final of its application form.
void keypad(KeyState &k, char app, const char *numeric)
{
    if (t.keypad_app && is_vt52()) {
        k.buffer += ESC;
        k.buffer += '?';
        k.buffer += app;
    } else if (t.keypad_app) {
        ss3(k, app);
    } else {
        k.buffer += numeric;
    }
}

void keypad_digit(KeyState &k, int d)
{
    char digit[2] = {char('0' + d), 0};
    keypad(k, char('p' + d), digit);
}

void cursor(KeyState &k, char final_byte)
{
    if (is_vt52())
        esc(k, final_byte);
    else if (t.cursor_keys_app)
        ss3(k, final_byte);
    else
        k.buffer += std::string(t.csi_prefix) + final_byte;
}

void send_udk(int key_number)
{
    for (const auto &e : t.udk_table)
        if (e.key == key_number) {
            if (e.text[0])
                terminal_host().reply(e.text);
            return;
        }
}

void stop_host()
{
    if (settings.flow == flow_xon_xoff)
        terminal_host().reply_byte(XOFF);
    else if (settings.flow == flow_rts_cts)
        terminal_host().set_rts(false);
}

// Freezes the display until a key is pressed; that key is consumed.
void hold_screen(bool from_f1)
{
    stop_host();
    t.screen_held = true;
    for (;;) {
        Message m;
        if (!peek_message(m)) {
            wait_for_activity(-1);
            continue;
        }
        if (m.type == Msg::key_down)
            break;
        dispatch_message(m);
    }
    if (from_f1)
        numlock_on();
    if (settings.flow == flow_xon_xoff) {
        terminal_host().reply_byte(XON);
        if (from_f1)
            terminal_host().resume_output();
    } else if (settings.flow == flow_rts_cts) {
        terminal_host().set_rts(true);
    }
    t.screen_held = false;
}

void transfer_shortcut(bool upload)
{
    constexpr MenuId uploads[] = {menu_kermit_send, menu_xmodem_send, menu_ymodem_send, menu_zmodem_send};
    constexpr MenuId downloads[] = {menu_kermit_receive, menu_xmodem_receive, menu_ymodem_receive, menu_zmodem_receive};
    if (settings.protocol < 0 || settings.protocol > 3) {
        message_beep(0);
        return;
    }
    if (keyboard_hooks.menu_command)
        keyboard_hooks.menu_command((upload ? uploads : downloads)[settings.protocol]);
}

enum class Done { send, no_send };

// F1-F4 without Shift: the PF keys of the keyboard kind.
Done pf_row(KeyState &k, int n)
{
    if (settings.keyboard == 1) {
        pf(k, n);
        return Done::send;
    }
    if (n == 1) {
        hold_screen(true);
        return Done::no_send;
    }
    if (n == 4 && is_vt200())
        ss3(k, 'S');
    return Done::send;
}

Done function_key(KeyState &k, int n)
{
    const char *user = settings.fkey[n - 1];
    if (user[0] == '@') {
        if (keyboard_hooks.run_script)
            keyboard_hooks.run_script(user + 1);
        return Done::no_send;
    }
    if (user[0]) {
        terminal_host().reply_paced(user);
        return Done::no_send;
    }
    if (n == 5 && (!is_vt200() || !k.shift)) {
        terminal_host().send_break();
        return Done::send;
    }
    if (n <= 4 && !k.shift)
        return pf_row(k, n);
    if (is_vt52())
        return Done::send;
    if (!is_vt200()) {
        constexpr char vt100_codes[] = {ESC, 0x08, 0x0A};
        if (k.shift && n <= 3)
            k.buffer += vt100_codes[n - 1];
        return Done::send;
    }
    // Plain, Ctrl and Shift forms; Ctrl+Shift sends the user-defined key of the Shift form.
    constexpr int plain[] = {0, 0, 0, 0, 0, 17, 18, 19, 20, 21, 28, 29};
    constexpr int shifted[] = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34, 28, 29};
    int number = k.shift ? shifted[n - 1] : plain[n - 1];
    bool udk = n <= 10 && k.ctrl && (k.shift || n >= 6);
    if (udk) {
        send_udk(number);
        return Done::send;
    }
    char tail[8];
    std::snprintf(tail, sizeof tail, "%d~", number);
    csi(k, tail);
    return Done::send;
}

// Insert, Home, Page Up, Delete, End, Page Down: the DEC editing keypad.
Done editing_key(KeyState &k, int vk)
{
    struct Row { int vk; const char *dec, *ibm; int shifted_digit; };
    constexpr Row rows[] = {
        {vk_insert, "1~", "2~", -1}, {vk_home, "2~", "1~", 7}, {vk_prior, "3~", "5~", 9},
        {vk_delete, "4~", "3~", -1}, {vk_end, "5~", "4~", 1}, {vk_next, "6~", "6~", 3},
    };
    if (k.ctrl && (vk == vk_prior || vk == vk_next)) {
        transfer_shortcut(vk == vk_prior);
        return Done::no_send;
    }
    for (const auto &r : rows) {
        if (r.vk != vk)
            continue;
        if (k.shift && r.shifted_digit >= 0) {
            keypad_digit(k, r.shifted_digit);
        } else if (is_vt200()) {
            csi(k, settings.keypad == 1 ? r.ibm : r.dec);
        }
    }
    return Done::send;
}

Done main_key(KeyState &k, int vk)
{
    constexpr const char *shifted_digits = ")!@#$%^&*(";
    switch (vk) {
    case vk_back: {
        int code = settings.backsp;
        if (k.ctrl)
            code = code == 8 ? 127 : 8;
        k.buffer += char(code);
        return Done::send;
    }
    case vk_tab:
        k.buffer += '\t';
        return Done::send;
    case vk_return:
        k.buffer += t.newline_mode ? "\r\n" : "\r";
        return Done::send;
    }
    if (k.ctrl && (vk == 'H' || vk == 'I' || vk == 'M')) {
        k.buffer += char(vk - '@');
        return Done::send;
    }
    if (vk >= '0' && vk <= '9') {
        if (k.ctrl && k.shift && vk == '2')
            terminal_host().reply_byte(0);
        else
            k.buffer += k.shift ? shifted_digits[vk - '0'] : char(vk);
    }
    return Done::send;
}

Done keypad_key(KeyState &k, int vk)
{
    if (vk >= vk_numpad0 && vk <= vk_numpad0 + 9) {
        int d = vk - vk_numpad0;
        if (k.ctrl && (d == 9 || d == 3)) {
            transfer_shortcut(d == 9);
            return Done::no_send;
        }
        keypad_digit(k, d);
        return Done::send;
    }
    bool enhanced = settings.keyboard == 0;
    switch (vk) {
    case vk_decimal: keypad(k, 'n', "."); break;
    case vk_add: keypad(k, 'M', "\r"); break;
    case vk_num_lock: if (enhanced) pf(k, 1); break;
    case vk_divide: if (enhanced) pf(k, 2); break;
    case vk_multiply:
        if (enhanced && !k.ctrl)
            pf(k, 3);
        else
            keypad(k, 'l', ",");
        break;
    case vk_subtract:
        if (enhanced && !k.ctrl)
            pf(k, 4);
        else
            keypad(k, 'm', "-");
        break;
    }
    return Done::send;
}

Done encode(KeyState &k, int vk)
{
    switch (vk) {
    case vk_up: case vk_down: case vk_right: case vk_left: {
        constexpr int as_keypad[] = {4, 8, 6, 2};        // Left, Up, Right, Down
        if (k.shift)
            keypad_digit(k, as_keypad[vk - vk_left]);
        else
            cursor(k, "DACB"[vk - vk_left]);
        return Done::send;
    }
    case vk_insert: case vk_home: case vk_prior: case vk_delete: case vk_end: case vk_next:
        return editing_key(k, vk);
    }
    if (vk >= vk_f1 && vk <= vk_f12)
        return function_key(k, vk - vk_f1 + 1);
    if ((vk >= vk_numpad0 && vk <= vk_divide) || vk == vk_num_lock)
        return keypad_key(k, vk);
    return main_key(k, vk);
}

}  // namespace

void key_down(int virtual_key, int, int scan_code)
{
    if (!terminal_host().line_open())
        return;
    KeyState k{key_down_now(vk_shift), key_down_now(vk_control), {}};
    if (scan_code == 0x46 && settings.keyboard == 1) {
        hold_screen(false);
        return;
    }
    if (scan_code == 0x57)
        virtual_key = vk_f11;
    else if (scan_code == 0x58)
        virtual_key = vk_f12;
    if (encode(k, virtual_key) == Done::no_send)
        return;
    if (!k.buffer.empty())
        terminal_host().reply(k.buffer.c_str());
    numlock_on();
}

void send_char(int character, int scan_code)
{
    if (!terminal_host().line_open())
        return;
    if (scan_code == 0x4A || scan_code == 0x4E || scan_code == 0x52 || scan_code == 0x53)
        return;          // the keypad's own keys were encoded by key_down
    terminal_host().reply_byte(uint8_t(character));
}

void numlock_on()
{
    if (settings.keyboard == 0)
        set_key_toggle(vk_numlock, true);
}
