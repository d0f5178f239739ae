// The console backend's event loop (the comm descriptor with a deadline), message boxes on
// standard error, and the window calls the comm driver and the transfer services make, which
// have no window to act on here.
#include "platform/console/console.h"

#include <poll.h>

#include <cstdio>

#include "platform/dialog.h"

namespace {

struct Watch {
    int fd = -1;
    bool want_write = false;
    void (*service)() = nullptr;
};
Watch watch;

console::BoxHandler box_handler;

int print_and_decline(const char *title, const char *text, unsigned style)
{
    std::fprintf(stderr, "%s%s%s\n", title && *title ? title : "", title && *title ? ": " : "", text ? text : "");
    return console::declining_answer(style);
}

}  // namespace

namespace console {

void on_message_box(BoxHandler handler) { box_handler = std::move(handler); }

int declining_answer(unsigned style)
{
    switch (style & 0x0F) {
    case mb_yes_no:
        return id_no;
    case mb_ok_cancel:
    case mb_yes_no_cancel:
    case mb_retry_cancel:
        return id_cancel;
    default:
        return id_ok;
    }
}

}  // namespace console

// No message ever queues: the comm driver is serviced, nothing is dispatched.
bool peek_message(Message &)
{
    if (watch.service)
        watch.service();
    return false;
}

long dispatch_message(const Message &) { return 0; }

void wait_for_activity(int ms)
{
    if (ms < 0 && watch.fd < 0)
        return;                          // nothing could ever wake it
    struct pollfd p{watch.fd, short(POLLIN | (watch.want_write ? POLLOUT : 0)), 0};
    ::poll(&p, watch.fd >= 0 ? 1 : 0, ms < 0 ? -1 : ms);
    if (watch.service)
        watch.service();
}

void watch_comm(int fd, bool want_write, void (*service)())
{
    watch = fd >= 0 ? Watch{fd, want_write, service} : Watch{};
}

int message_box(Window, const char *text, const char *title, unsigned style)
{
    return box_handler ? box_handler(title, text, style) : print_and_decline(title, text, style);
}

// No window is ever shown, so the transfer services' progress controls are never drawn.
Window active_window() { return no_window; }
Window focus_window() { return no_window; }
bool is_window_visible(Window) { return false; }
void set_dlg_item_text(Window, int, const char *) {}
Rect control_rect(Window, int) { return {}; }
void fill_control(Window, int, int, bool) {}
