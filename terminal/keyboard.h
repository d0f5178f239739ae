// The keyboard encoder: PC keys as the VT220/VT100/VT52 keys the host expects.
#pragma once

#include "platform/window.h"

// Calls out of the encoder to the program around it; they do nothing until the shell sets them.
struct KeyboardHooks {
    void (*run_script)(const char *file) = nullptr;   // a function-key string "@FILE"
    void (*menu_command)(int id) = nullptr;           // the transfer shortcuts
};
extern KeyboardHooks keyboard_hooks;

// Windows-style virtual-key codes the encoder acts on.
enum : int {
    vk_back = 0x08, vk_tab = 0x09, vk_return = 0x0D, vk_shift = 0x10, vk_control = 0x11,
    vk_prior = 0x21, vk_next = 0x22, vk_end = 0x23, vk_home = 0x24,
    vk_left = 0x25, vk_up = 0x26, vk_right = 0x27, vk_down = 0x28, vk_insert = 0x2D, vk_delete = 0x2E,
    vk_numpad0 = 0x60, vk_multiply = 0x6A, vk_add = 0x6B, vk_subtract = 0x6D, vk_decimal = 0x6E,
    vk_divide = 0x6F, vk_f1 = 0x70, vk_f11 = 0x7A, vk_f12 = 0x7B, vk_num_lock = 0x90, vk_scroll = 0x91,
};

void key_down(int virtual_key, int repeat, int scan_code);
void send_char(int character, int scan_code);
void numlock_on();
