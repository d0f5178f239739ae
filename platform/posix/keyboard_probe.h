// Whether the machine has an Enhanced (101/102-key) keyboard, asked of the kernel's input device list.
#pragma once

#include <cstdint>
#include <istream>

constexpr const char *input_devices_path = "/proc/bus/input/devices";

// The enhanced-keyboard bit of the BIOS keyboard status byte.
constexpr uint8_t enhanced_keyboard_flag = 0x10;

// True when a device of the list reports both F11 and F12 among its keys.
bool device_list_has_enhanced_keyboard(std::istream &devices);

// The keyboard status byte as the BIOS would give it: enhanced_keyboard_flag when the device list
// at `devices_path` shows an enhanced keyboard; 0 when it does not or cannot be read.
uint8_t keyboard_status_byte(const char *devices_path = input_devices_path);
