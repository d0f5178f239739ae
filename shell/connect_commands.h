// The menu's dial, login, hang-up and number commands.
#pragma once

#include "platform/window.h"

void dial_command(Window w);           // 4000, and the Open command with a phone number
void login_command(Window w);          // 4010
void hangup_command(Window w);         // 4020
void number_command(Window w);         // 4030
void run_script_from_key(const char *file);
void hangup_by_command();              // ending the run with the software hang-up
