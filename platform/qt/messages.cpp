// The message queue in front of Qt's event loop: posting, sending, waiting, timers, the comm
// descriptor, nested loops and the application entry.
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/qt/dc.h"
#include "platform/qt/main_window.h"

namespace qtb {

namespace {

struct Registry {
    std::map<Window, std::unique_ptr<WindowObj>> objects;
    Window next = 1;
};

Registry &registry()
{
    static Registry r;
    return r;
}

struct Queue {
    std::deque<Message> messages;
    bool quit = false;
    int quit_code = 0;
    bool woken = false;                   // something a nested loop waits for has happened
    bool comm_woke = false;
    QElapsedTimer since_events;           // time since Qt's events were last processed
};

Queue &queue()
{
    static Queue q;
    return q;
}

struct CommWatch {
    int fd = -1;
    int armed_fd = -1;                    // the descriptor the notifiers point at
    bool stale = false;                   // the driver asked for a change not yet made
    bool want_write = false;
    void (*service)() = nullptr;
    QSocketNotifier *readable = nullptr, *writable = nullptr;
    QTimer *resume = nullptr;
    QElapsedTimer window;                 // counts activations to tell a spin from a flood
    int activations = 0;
};

CommWatch &comm()
{
    static CommWatch c;
    return c;
}

std::map<std::pair<Window, int>, QTimer *> &timers()
{
    static std::map<std::pair<Window, int>, QTimer *> t;
    return t;
}

bool still_ready(int fd, short events)
{
    struct pollfd p{fd, events, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (events | POLLHUP | POLLERR));
}

void arm_notifiers()
{
    CommWatch &c = comm();
    c.stale = false;
    if (c.fd != c.armed_fd) {
        c.readable->setEnabled(false);
        c.writable->setEnabled(false);
        c.readable->setSocket(c.fd);
        c.writable->setSocket(c.fd);
        c.armed_fd = c.fd;
    }
    c.readable->setEnabled(c.fd >= 0);
    c.writable->setEnabled(c.fd >= 0 && c.want_write);
}

// The notifiers matter only while Qt looks at its events; each change of them wakes the loop.
// A reader that fills and empties the driver's queue turns the watch off and on at every read,
// so what the driver asks for is made just before the events are looked at.
void arm_stale_notifiers()
{
    CommWatch &c = comm();
    if (c.stale && !c.resume->isActive())
        arm_notifiers();
}

// The driver moves what it can and stops watching while its queue is full. Should a descriptor
// stay ready with nothing taken from it (a driver that cannot make progress), the notifier
// rests a little instead of firing back to back, so that a stalled line never spins.
void service_comm(QSocketNotifier::Type type)
{
    CommWatch &c = comm();
    if (c.fd < 0 || !c.service)
        return;
    int fd = c.fd;
    c.service();
    queue().comm_woke = true;
    if (comm().fd != fd)
        return;                           // the driver changed what is watched
    // A flood wakes a few dozen times per window (each wake moves a queue's worth); a spin
    // reaches the burst within a millisecond and then rests for the rest of the window.
    constexpr int window_ms = 100, burst = 200;
    if (!c.window.isValid() || c.window.elapsed() >= window_ms) {
        c.window.restart();
        c.activations = 0;
    }
    bool ready = type == QSocketNotifier::Read ? still_ready(fd, POLLIN) : c.want_write && still_ready(fd, POLLOUT);
    if (++c.activations >= burst && ready) {
        if (c.readable) c.readable->setEnabled(false);
        if (c.writable) c.writable->setEnabled(false);
        c.resume->start(int(std::max<qint64>(1, window_ms - c.window.elapsed())));
    }
}

bool paint_pending(Message &m)
{
    for (auto &[h, obj] : registry().objects)
        if (obj->kind == Kind::main && !static_cast<MainObj *>(obj.get())->invalid.isEmpty()) {
            m = {h, Msg::paint, 0, 0};
            return true;
        }
    return false;
}

bool message_pending()
{
    Message m;
    return !queue().messages.empty() || paint_pending(m);
}

bool take_message(Message &m)
{
    Queue &q = queue();
    if (!q.messages.empty()) {
        m = q.messages.front();
        q.messages.pop_front();
        return true;
    }
    return paint_pending(m);          // painting comes when nothing else is waiting
}

void process_events_now()
{
    arm_stale_notifiers();
    queue().since_events.restart();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Qt's own events are handled before our queue is read, but at most every millisecond
// while our queue is busy, so a flood of posted messages cannot starve the widgets.
void keep_qt_alive()
{
    Queue &q = queue();
    if (q.messages.empty() || !q.since_events.isValid() || q.since_events.elapsed() >= 1)
        process_events_now();
}

}  // namespace

WindowObj *find(Window w)
{
    auto it = registry().objects.find(w);
    return it == registry().objects.end() ? nullptr : it->second.get();
}

MainObj *find_main(Window w)
{
    WindowObj *o = find(w);
    return o && o->kind == Kind::main ? static_cast<MainObj *>(o) : nullptr;
}

DialogObj *find_dialog(Window w)
{
    WindowObj *o = find(w);
    return o && o->kind == Kind::dialog ? static_cast<DialogObj *>(o) : nullptr;
}

ControlObj *find_control(Window dlg, int id)
{
    DialogObj *d = find_dialog(dlg);
    if (!d)
        return nullptr;
    auto it = d->controls.find(id);
    WindowObj *o = it == d->controls.end() ? nullptr : find(it->second);
    return o && o->kind == Kind::control ? static_cast<ControlObj *>(o) : nullptr;
}

Window add_object(std::unique_ptr<WindowObj> obj)
{
    Window h = registry().next++;
    obj->handle = h;
    registry().objects[h] = std::move(obj);
    return h;
}

void remove_object(Window w)
{
    registry().objects.erase(w);
}

Window handle_of(const QWidget *widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (auto *view = dynamic_cast<const ClientView *>(widget))
            return view->handle;
        for (auto &[h, obj] : registry().objects)
            if (obj->widget == widget)
                return h;
    }
    return no_window;
}

MainObj *first_main()
{
    for (auto &[h, obj] : registry().objects)
        if (obj->kind == Kind::main)
            return static_cast<MainObj *>(obj.get());
    return nullptr;
}

void enqueue(const Message &m)
{
    queue().messages.push_back(m);
}

void enqueue_front(const Message &m)
{
    queue().messages.push_front(m);
}

void drop_messages(Window w)
{
    std::erase_if(queue().messages, [w](const Message &m) { return m.window == w; });
}

void wake_loops()
{
    queue().woken = true;
}

long deliver(const Message &m)
{
    WindowObj *o = find(m.window);
    if (!o)
        return 0;
    if (o->kind == Kind::dialog) {
        auto *d = static_cast<DialogObj *>(o);
        return d->proc ? d->proc(m.window, m.type, m.wparam, m.lparam) : 0;
    }
    if (o->kind != Kind::main)
        return 0;
    auto *w = static_cast<MainObj *>(o);
    if (m.type != Msg::paint || !w->proc)
        return w->proc ? w->proc(m.window, m.type, m.wparam, m.lparam) : 0;
    // Beginning to paint takes the invalid area and validates it. Until the paint is done the
    // window's context draws only inside that area, the background erase included: the program
    // erases its whole client rectangle, and the rest of the screen must keep its pixels.
    QRect area = w->invalid.boundingRect();
    w->paint_area = to_rect(area);
    w->invalid = QRegion();
    DcObj *dc = find_dc(w->dc);
    std::optional<QRect> outer;
    if (dc)
        outer = std::exchange(dc->painting, area);
    if (std::exchange(w->erase_pending, false))
        w->proc(m.window, Msg::erase_background, uintptr_t(w->dc), 0);
    long result = w->proc(m.window, m.type, m.wparam, m.lparam);
    if ((dc = find_dc(w->dc)))
        dc->painting = outer;
    return result;
}

void run_modal_loop(const std::function<bool()> &done)
{
    while (!done() && !queue().quit) {
        Message m;
        if (peek_message(m)) {
            translate_message(m);
            dispatch_message(m);
        } else {
            wait_for_activity(-1);
        }
    }
}

void kill_timers_of(Window w)
{
    for (auto it = timers().begin(); it != timers().end();)
        if (it->first.first == w) {
            delete it->second;
            it = timers().erase(it);
        } else {
            ++it;
        }
}

}  // namespace qtb

using namespace qtb;

bool peek_message(Message &m)
{
    keep_qt_alive();
    return take_message(m);
}

bool get_message(Message &m)
{
    for (;;) {
        if (queue().quit)
            return false;
        if (peek_message(m))
            return true;
        wait_for_activity(-1);
    }
}

long dispatch_message(const Message &m)
{
    return deliver(m);
}

void post_message(Window w, Msg type, uintptr_t wparam, intptr_t lparam)
{
    enqueue({w, type, wparam, lparam});
}

long send_message(Window w, Msg type, uintptr_t wparam, intptr_t lparam)
{
    return deliver({w, type, wparam, lparam});
}

void post_quit_message(int exit_code)
{
    queue().quit = true;
    queue().quit_code = exit_code;
    wake_loops();
}

int quit_code()
{
    return queue().quit_code;
}

void remove_timer_messages(Window w)
{
    std::erase_if(queue().messages, [w](const Message &m) { return m.window == w && m.type == Msg::timer; });
}

void wait_for_activity(int ms)
{
    Queue &q = queue();
    q.woken = q.comm_woke = false;
    process_events_now();
    // -1 waits without a deadline; a deadline already passed (a caller's late subtraction) is 0.
    if (ms == 0 || ms < -1)
        return;
    QDeadlineTimer deadline = ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(ms));
    QTimer alarm;                         // only wakes the loop; the deadline decides
    alarm.setSingleShot(true);
    alarm.setTimerType(Qt::PreciseTimer);
    // A pending quit does not end waits: the loops that wait are the program's own, and they
    // would spin on it; the quit wakes them once (post_quit_message) and the main loop ends.
    while (!message_pending() && !q.woken && !q.comm_woke && !deadline.hasExpired()) {
        if (ms > 0 && !alarm.isActive())
            alarm.start(int(std::max<qint64>(1, deadline.remainingTime())));
        arm_stale_notifiers();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        q.since_events.restart();
    }
}

void watch_comm(int fd, bool want_write, void (*service)())
{
    CommWatch &c = comm();
    if (!c.resume) {
        // Made once and pointed at each new descriptor: the driver changes what is watched from
        // inside its service, that is inside a notifier's own signal, where deleting it is unsafe.
        c.resume = new QTimer(qApp);
        c.resume->setSingleShot(true);
        QObject::connect(c.resume, &QTimer::timeout, [] { arm_notifiers(); });
        c.readable = new QSocketNotifier(QSocketNotifier::Read, qApp);
        c.writable = new QSocketNotifier(QSocketNotifier::Write, qApp);
        QObject::connect(c.readable, &QSocketNotifier::activated, [] { service_comm(QSocketNotifier::Read); });
        QObject::connect(c.writable, &QSocketNotifier::activated, [] { service_comm(QSocketNotifier::Write); });
    }
    c.fd = fd;
    c.want_write = fd >= 0 && want_write;
    c.service = fd >= 0 ? service : nullptr;
    c.stale = true;
}

bool set_timer(Window w, int id, unsigned period_ms)
{
    if (!find(w))
        return false;
    QTimer *&t = timers()[{w, id}];
    if (!t) {
        t = new QTimer(qApp);
        t->setTimerType(Qt::PreciseTimer);
        QObject::connect(t, &QTimer::timeout, [w, id] {
            // At most one timer message waits per timer, as ticks are not queued up.
            for (const auto &m : queue().messages)
                if (m.type == Msg::timer && m.window == w && int(m.wparam) == id)
                    return;
            enqueue({w, Msg::timer, uintptr_t(id), 0});
        });
    }
    t->start(int(period_ms));
    return true;
}

void kill_timer(Window w, int id)
{
    auto it = timers().find({w, id});
    if (it == timers().end())
        return;
    delete it->second;
    timers().erase(it);
}

namespace {

int end_session_pipe[2] = {-1, -1};

void on_end_signal(int)
{
    char c = 1;
    [[maybe_unused]] auto n = ::write(end_session_pipe[1], &c, 1);
}

// SIGTERM (the system shutting down) and SIGHUP (the session gone) end the session as the
// desktop's own shut-down does: the window hears that the session ends, and the run ends.
void watch_end_signals(QObject *owner)
{
    if (::pipe2(end_session_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(end_session_pipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char buf[16];
        while (::read(end_session_pipe[0], buf, sizeof buf) > 0) {}
        if (MainObj *w = first_main())
            send_message(w->handle, Msg::end_session, 1);
        post_quit_message(0);
    });
    struct sigaction sa{};
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

}  // namespace

int run_application(int argc, char **argv, int (*main_body)(int, char **))
{
    static int qt_argc;
    qt_argc = argc;
    QApplication app(qt_argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    watch_end_signals(&app);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, [](QSessionManager &manager) {
        MainObj *w = first_main();
        if (!w)
            return;
        if (send_message(w->handle, Msg::query_end_session) == 0)
            manager.cancel();
        else
            send_message(w->handle, Msg::end_session, 1);
    });
    int code = main_body(qt_argc, argv);
    for (auto &[key, t] : timers())
        delete t;
    timers().clear();
    watch_comm(-1, false, nullptr);
    registry().objects.clear();
    return code;
}
