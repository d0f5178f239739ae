// Internal state of the Qt backend: the window objects behind handles, the message queue
// and the hooks between the Qt widgets and the window layer.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "resources/templates.h"

class QScrollBar;
class QMenuBar;
class QTimer;

namespace qtb {

class ClientView;
class MainFrame;

enum class Kind { main, dialog, control };

struct WindowObj {
    Kind kind;
    Window handle = no_window;
    QPointer<QWidget> widget;            // the top-level for main windows and dialogs
    explicit WindowObj(Kind k) : kind(k) {}
    virtual ~WindowObj() = default;
};

struct MainObj : WindowObj {
    MainObj() : WindowObj(Kind::main) {}
    WindowProc proc = nullptr;
    MainFrame *frame = nullptr;
    ClientView *client = nullptr;
    QScrollBar *scroll = nullptr;
    QImage framebuffer;                  // what the client area shows; all drawing goes here
    QRect dirty;                         // changed pixels not yet handed to the widget
    QTimer *show_timer = nullptr;        // hands them over at most once a display frame
    QElapsedTimer since_shown;
    QRegion invalid;                     // waits for a paint message
    bool erase_pending = false;
    Rect paint_area;
    Dc dc = 0;
    bool zoomed = false;
    QRect normal_geometry;               // frame geometry to return to from maximised
    QSize fixed_size;                    // the size the program gave; user drags are undone
    int scroll_value = 0;                // the program's scroll position (the bar only shows it)
    int wheel_rest = 0;                  // wheel turn not yet worth a whole line
};

struct ControlObj;

struct DialogObj : WindowObj {
    DialogObj() : WindowObj(Kind::dialog) {}
    DialogProc proc = nullptr;
    int template_id = 0;
    Window owner = no_window;
    bool modal = false, ended = false;
    int result = 0;
    std::map<int, Window> controls;      // control id -> handle (the first with that id)
    std::vector<Window> all_controls;    // every control, unnamed statics too
};

struct ControlObj : WindowObj {
    ControlObj() : WindowObj(Kind::control) {}
    Window dialog = no_window;
    int id = 0;
    Ctl ctl = Ctl::text_left;
    std::string text;                    // the text as the program set it (labels keep their '&')
};

WindowObj *find(Window w);
MainObj *find_main(Window w);
DialogObj *find_dialog(Window w);
ControlObj *find_control(Window dlg, int id);
Window add_object(std::unique_ptr<WindowObj> obj);
void remove_object(Window w);
Window handle_of(const QWidget *widget);        // the window a widget belongs to (or no_window)
MainObj *first_main();
// After a dialog or message box of ours closes: the keyboard goes back to the window it belonged
// to, or to the main window when that one is gone, unless that window is hidden or minimised.
void return_focus(Window owner);

// Queue
void enqueue(const Message &m);
void enqueue_front(const Message &m);
void drop_messages(Window w);
void wake_loops();
void kill_timers_of(Window w);                   // a window going away takes its timers along                              // a nested loop's condition may have changed
// Runs a nested message loop until `done` says so or the program quits.
void run_modal_loop(const std::function<bool()> &done);
long deliver(const Message &m);

// Main window pieces used by other files
void build_menu(QMenuBar *bar, Window main);
void mark_dirty(MainObj &w, const QRect &r);   // framebuffer pixels changed
void show_dirty(MainObj &w);                    // hands the changed pixels to the widget now
void sync_client_size(MainObj &w);
QRect to_qrect(const Rect &r);
Rect to_rect(const QRect &r);

// Keys
Message key_message(Window w, const class QKeyEvent &e, bool down);
void forget_key_texts();

// The window's own device context
Dc create_window_dc(Window w);
void remove_dc(Dc dc);

}  // namespace qtb
