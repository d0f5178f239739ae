// Internal state of the headless backend: windows, controls, queue, timers, devices.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/headless/headless.h"
#include "resources/templates.h"

namespace headless {

struct Control {
    int id = 0;
    Ctl kind = Ctl::text_left;
    Window handle = no_window;
    std::string text;
    bool checked = false, enabled = true, visible = true, is_default = false;
    int limit = 0;
    Rect rect;
    std::vector<std::string> items;
    int selection = -1;
    int filled_px = 0;                 // progress frame: black width from the left
};

struct WindowObj {
    Window handle = no_window;
    WindowProc proc = nullptr;         // main windows
    DialogProc dialog_proc = nullptr;  // dialogs
    Window owner = no_window;
    Window control_of = no_window;     // a control: its dialog
    int control_id = 0;
    int template_id = 0;
    std::string title;
    bool visible = false, iconic = false, zoomed = false, enabled = true;
    Rect rect;
    bool ended = false;
    int result = 0;
    std::vector<Control> controls;
    Control *control(int id);
};

struct Timer { Window window; int id; unsigned period; uint32_t due; };

struct State {
    std::map<Window, WindowObj> windows;
    Window next_handle = 1;
    std::deque<Message> queue;
    std::vector<Timer> timers;
    bool quit = false;
    int quit_code = 0;
    Window focus = no_window;

    std::vector<BoxRecord> boxes;
    std::deque<int> box_answers;
    int default_answer = -1;           // -1: id_ok or id_yes, whichever the box offers
    int beeps = 0;

    std::map<int, std::function<void(Window)>> dialog_scripts;
    std::vector<int> dialogs_opened;
    std::function<void(Window, int, const std::string &)> text_hook;

    std::map<int, std::pair<MenuState, bool>> menu;

    int comm_fd = -1;
    bool comm_want_write = false;
    void (*comm_service)() = nullptr;

    std::map<int, bool> toggles;
    std::map<int, bool> held;
    std::vector<std::pair<int, int>> drag;
    size_t drag_next = 0;

    bool record_drawing = false;
    std::vector<std::string> drawing;
    std::vector<std::string> printed;
    PrinterFaults printer_faults{};
    std::string clipboard;
    bool clipboard_has_text = false;

    int scroll_min = 0, scroll_max = 0, scroll_pos = 0;
    Rect paint_area;
};

State &state();
WindowObj *find(Window w);
Window new_window(WindowObj obj);
void notify_text(Window dlg, int id, const std::string &text);
void reset_menu();
void reset_gdi();

}  // namespace headless
