// Replies to the host, resets, conformance level, user-defined keys, printer modes and VT52 entry.
#pragma once

#include <cstdint>

void device_attributes();            // CSI c
void device_attributes_request();    // ESC Z
void device_status_report();         // CSI n
void soft_reset_request();           // CSI ! p: DECSTR
void conformance_level();            // CSI Pl ; Pc " p: DECSCL
void media_copy();                   // CSI i
void select_control_transmission(uint8_t final_byte);   // ESC SP F / G
void start_device_control_string();  // ESC P
void end_device_control_string();    // ST
void bplus_identification();         // ESC I

void terminal_reset(bool hard);
void udk_load(const char *string);
// The string of user-defined key `key` (DEC key number), nullptr when no entry has that number.
const char *udk_string(int key);

void enter_vt52();
void leave_printer_controller();
// The four printer switches of VT52 mode.
void auto_print_on();
void auto_print_off();
void printer_controller_on();
void printer_controller_off();
