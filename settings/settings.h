// The global record of every option, one field per configuration key.
#pragma once

#include <cstdint>

// Capacities of the text fields, without the terminating zero.
constexpr int name_len = 32;
constexpr int phone_len = 30;
constexpr int phone_count = 10;
constexpr int login_len = 32;
constexpr int init_len = 63;
constexpr int dialprefix_len = 20;
constexpr int dialsuffix_len = 8;
constexpr int answerback_len = 32;
constexpr int fkey_len = 20;
constexpr int fkey_count = 12;
constexpr int config_file_len = 32;

struct Settings {
    char name[name_len + 1];
    int16_t port;             // 1 COM1, 2 COM2
    int16_t baud;             // 300 ... 9600 (higher speeds as an extension)
    int16_t bits;             // 7 or 8
    int16_t parity;           // Parity
    int16_t stop;             // 0 one stop bit, 2 two stop bits
    int16_t flow;             // FlowControl
    char phone[phone_count][phone_len + 1];
    bool phone_selected[phone_count];
    char login[login_len + 1];
    char init[init_len + 1];
    int16_t dialmethod;       // 0 tone, 1 pulse
    char dialprefix[dialprefix_len + 1];
    char dialsuffix[dialsuffix_len + 1];
    int16_t dialmax;
    char answerback[answerback_len + 1];
    int16_t backsp;           // 8 BS or 127 DEL
    int16_t bell;
    int16_t wrap;
    int16_t echo;
    int16_t terminal;         // 0 VT200, 1 VT100, 2 VT52
    int16_t scroll;           // 0 jump, 1 smooth
    int16_t winpos_x, winpos_y;
    int16_t charset;          // 0 DEC, 1 IBM, 2 ANSI
    int16_t hangup;           // HangupMethod
    int16_t dialwait;
    int16_t screen;           // 0 normal, 1 inverse
    int16_t hello;
    int16_t keyboard;         // 0 enhanced, 1 unenhanced
    char fkey[fkey_count][fkey_len + 1];   // f1 ... f12
    int16_t protocol;         // -1 none, 0 Kermit, 1 XMODEM, 2 YMODEM, 3 ZMODEM
    int16_t keypad;           // 0 DEC, 1 IBM
    int16_t blocksize;        // 0, 128 or 1024
    int16_t autostart;        // 1: a host's ZMODEM start opens the transfer dialog by itself
    int16_t kstream;          // Kermit streaming offered: kstream_auto (network lines only), _on, _off
    int16_t utf8;             // 1: the line's bytes are UTF-8 text, not 8-bit codes
    int16_t colours;          // 0 window (SGR colours recolour the window), 1 cell (each cell its own)

    char config_file[config_file_len + 1];
    bool startup_loaded;
};

enum : int16_t { kstream_auto = 0, kstream_on = 1, kstream_off = 2 };

// The values of settings.parity, as the comm driver's block takes them.
enum Parity : int16_t { parity_none = 0, parity_odd = 1, parity_even = 2, parity_mark = 3, parity_space = 4 };
enum FlowControl : int16_t { flow_xon_xoff = 0, flow_rts_cts = 1, flow_none = 2 };
enum HangupMethod : int16_t {
    hangup_hardware = 0,      // DTR dropped
    hangup_software = 1,      // "+++", then "ATH"
};

extern Settings settings;

// The values a program starts with, before any file is read.
Settings default_settings();

// Colour indices shared by the configuration files, the Colors dialog and SGR.
enum ColourIndex : int8_t { black, blue, green, cyan, red, magenta, brown, white };
