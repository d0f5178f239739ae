// Test controls of the headless backend: scripted answers to message boxes and dialogs,
// and records of what the program showed.
#pragma once

#include <functional>
#include <string>
#include <vector>
#include "platform/dialog.h"
#include "platform/gdi.h"

namespace headless {

void reset();                    // no windows, no messages, records and scripts cleared

struct BoxRecord { std::string text, title; unsigned style; int answer; };
const std::vector<BoxRecord> &message_boxes();
void set_box_answer(int answer);          // the answer of every box not answered by queue_box_answer
int box_answer();                         // the one set_box_answer gave; -1 for each box's default
void queue_box_answer(int answer);        // answers the next box, in order
int beeps();

// When dialog `template_id` opens, `script` runs once right after its init message; it can press
// buttons and fill fields. A modal dialog whose script ends without end_dialog keeps running its
// message loop (the program's own waits may end it); with no script at all it is cancelled.
void on_dialog(int template_id, std::function<void(Window dlg)> script);
void press(Window dlg, int control_id);                       // a button click
void type_text(Window dlg, int control_id, const std::string &text);   // set the text, notify a change
void select_item(Window dlg, int list_id, int index, bool double_click = false);
bool is_enabled(Window dlg, int control_id);
bool is_shown(Window dlg, int control_id);
std::vector<int> dialogs_opened();                            // template ids in order
void hold_key(int vk, bool down);
// A drag: each mouse_position reads the next point; the button is held until the last one is read.
void drag_path(std::vector<std::pair<int, int>> points);                             // Shift, Ctrl, ... for key_down_now

// Called whenever a dialog control's text changes (tools print the message line with it).
void on_control_text(std::function<void(Window dlg, int id, const std::string &text)> hook);

// Drawing calls of the window's device context, as text lines ("text 0,14 'abc'", "scroll ...").
std::vector<std::string> &drawing_log();
void record_drawing(bool on);

// The printer: every text_out on a printer device context ("text x,y 'abc'"), and the page ends.
std::vector<std::string> &printed();
// Printer failures to play: each flag makes its call fail while it is set. reset() clears them.
struct PrinterFaults { bool no_default_printer, start_doc, text_metrics, page_size, new_frame; };
PrinterFaults &printer_faults();

std::string &clipboard();
bool &clipboard_holds_text();

}  // namespace headless
