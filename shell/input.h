// Keys and mouse of the main window: what reaches the keyboard encoder and the selection.
#pragma once

#include "platform/window.h"
#include "shell/log_clip.h"

bool screen_is_held();
void drop_selection(Window w);
void encode_key_down(int vk, intptr_t lparam);
void on_character(Window w, int ch, intptr_t lparam);
void on_left_button(Window w, int x, int y);
void on_right_button(Window w);
