// Log file, screen image, mouse selection and the clipboard.
#pragma once

#include <cstdint>
#include "platform/window.h"

extern bool log_file_open;

void log_toggle(Window w);                        // menu command 1070
void log_write(const uint8_t *bytes, int n);      // raw received bytes, unchanged
void log_close();
int SCRCAPTURE(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam);

bool selection_present();
void selection_start(Window w, int scroll_position, int x, int y);
void selection_drop(Window w);
void selection_copy(Window w);                    // menu command 2000, right button
void clipboard_paste(Window w);                   // menu command 2010, right button
void clipboard_clear();                           // menu command 2020
