// Control functions: C0 controls, escape functions and control sequences that edit the screen.
#pragma once

#include <cstdint>

void control_char(uint8_t code);
// ESC followed by `second` (and `third` after an intermediate such as '#', ' ' or '/').
void escape_function(uint8_t second, uint8_t third);
// CSI with the parameters csi_parse left in csi_params.
void csi_dispatch(uint8_t final_byte);
// The same for a sequence known to have neither a private leader nor intermediates.
void plain_csi_dispatch(uint8_t final_byte);

void set_column_mode(int columns);   // 80 or 132
void toggle_screen_inverse();
