// The console backend: a program without windows (orx-transfer) that still runs the comm driver
// and the transfer services. Waits poll the watched comm descriptor; message boxes go to a handler.
#pragma once

#include <functional>

namespace console {

// What a message box becomes: its title (may be null), text and style; returns the button.
using BoxHandler = std::function<int(const char *title, const char *text, unsigned style)>;

// Replaces how message boxes are shown and answered; an empty handler restores the default,
// which writes "Title: text" on standard error and answers as the user would who does not consent.
void on_message_box(BoxHandler handler);

// The default answer of a box of `style`: Ok for a notice, No for a question of Yes and No,
// Cancel where the box offers it.
int declining_answer(unsigned style);

}  // namespace console
