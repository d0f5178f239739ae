// State of the application shell shared by its files.
#pragma once

#include "platform/gdi.h"
#include "platform/window.h"

extern Window main_window;
extern Dc main_dc;
extern bool command_line_named_file;   // the configuration file came from the command line
extern bool bplus_mode;                // menu item 5080 is checked
extern bool dle_seen;

constexpr int poll_timer = 1;
constexpr unsigned poll_period_ms = 50;

long VTWNDPROC(Window w, Msg m, uintptr_t wparam, intptr_t lparam);
int ABOUT(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam);

bool init_instance(Window w);
void run_command(Window w, int id);
void reception_tick(Window w);
void poll_stop(Window w);
void poll_restart(Window w);
// False from poll_stop to poll_restart: no reception tick may run then.
bool poll_running();
// Input came to an idle line: a reception tick is queued at once rather than at the next poll.
void reception_wake();

// The line is connected: a port open, a first phone number and carrier present.
bool connected();
// Asks "OK to Break Connection?"; true when the user agrees.
bool confirm_break();
void close_request(Window w, bool from_exit);
bool query_end_session(Window w);
void end_session(Window w);

// Menu states
void enable_port_items();
void enable_port_items_after_open_dialog();
void update_menu_on_open(Window w);
