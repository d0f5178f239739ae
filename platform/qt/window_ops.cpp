// Operations on windows of every kind (main windows, dialogs, controls) and the display facts.
#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include "platform/qt/main_window.h"

using namespace qtb;

namespace {

// Decoration the window manager adds around a main window (0 while none is known).
struct Decoration { int caption = 0, border_x = 0, border_y = 0; };

Decoration decoration()
{
    Decoration d;
    MainObj *w = first_main();
    if (!w || !w->frame)
        return d;
    QRect inner = w->frame->geometry(), outer = w->frame->frameGeometry();
    d.border_x = std::max(0, (outer.width() - inner.width()) / 2);
    d.border_y = std::max(0, outer.bottom() - inner.bottom());
    d.caption = std::max(0, inner.top() - outer.top() - d.border_y);
    return d;
}

QWidget *widget_of(Window w)
{
    WindowObj *o = find(w);
    return o ? o->widget.data() : nullptr;
}

void maximise(MainObj &w)
{
    if (!w.zoomed)
        w.normal_geometry = w.frame->geometry();
    w.zoomed = true;
    w.frame->showMaximized();
    // Without a window manager nobody else would make the window fill the screen.
    if (w.frame->frameGeometry() == w.frame->geometry())
        w.frame->setGeometry(w.frame->screen()->availableGeometry());
}

// Showing a window normally makes it the active one with the keyboard focus.
void activate(MainObj &w)
{
    w.frame->raise();
    w.frame->activateWindow();
    w.client->setFocus(Qt::ActiveWindowFocusReason);
}

}  // namespace

void qtb::return_focus(Window owner)
{
    WindowObj *o = find(owner);
    QWidget *top = o && o->widget ? o->widget->window() : nullptr;
    if (!top || !top->isVisible()) {
        MainObj *m = first_main();
        if (!m || !m->frame || !m->frame->isVisible() || m->frame->isMinimized())
            return;
        activate(*m);
        return;
    }
    if (!top->isMinimized())
        top->activateWindow();
}

namespace {

void restore(MainObj &w)
{
    bool was_zoomed = w.zoomed;
    w.zoomed = false;
    w.frame->showNormal();
    if (was_zoomed && w.normal_geometry.isValid())
        w.frame->setGeometry(w.normal_geometry);
}

}  // namespace

void show_window(Window h, Show how)
{
    WindowObj *o = find(h);
    if (!o || !o->widget)
        return;
    QWidget *wid = o->widget;
    if (o->kind != Kind::main) {
        if (how == Show::hide)
            wid->hide();
        else if (how == Show::minimize)
            wid->showMinimized();
        else {
            wid->setAttribute(Qt::WA_ShowWithoutActivating, how == Show::no_activate);
            wid->show();
        }
        return;
    }
    auto &w = static_cast<MainObj &>(*o);
    switch (how) {
    case Show::hide: wid->hide(); break;
    case Show::minimize: wid->showMinimized(); break;
    case Show::maximize: maximise(w); activate(w); break;
    case Show::normal:
    case Show::restore: restore(w); activate(w); break;
    case Show::no_activate:
        wid->setAttribute(Qt::WA_ShowWithoutActivating, true);
        if (wid->isMinimized())
            wid->showMinimized();
        else
            wid->show();
        wid->setAttribute(Qt::WA_ShowWithoutActivating, false);
        break;
    }
}

bool is_window_visible(Window w)
{
    QWidget *wid = widget_of(w);
    return wid && wid->isVisible() && !wid->window()->isMinimized();
}

bool is_iconic(Window w)
{
    QWidget *wid = widget_of(w);
    return wid && wid->isWindow() && wid->isMinimized();
}

bool is_zoomed(Window w)
{
    MainObj *m = find_main(w);
    return m && m->zoomed;
}

void set_window_text(Window w, const char *text)
{
    WindowObj *o = find(w);
    if (!o)
        return;
    if (o->kind == Kind::control) {
        auto *c = static_cast<ControlObj *>(o);
        set_dlg_item_text(c->dialog, c->id, text);
    } else if (o->widget) {
        o->widget->setWindowTitle(QString::fromUtf8(text ? text : ""));
    }
}

std::string get_window_text(Window w)
{
    WindowObj *o = find(w);
    if (!o)
        return {};
    if (o->kind == Kind::control) {
        auto *c = static_cast<ControlObj *>(o);
        return dlg_item_text(c->dialog, c->id, 0x7FFF);
    }
    return o->widget ? o->widget->windowTitle().toStdString() : std::string();
}

void move_window(Window h, int x, int y, int width, int height)
{
    WindowObj *o = find(h);
    if (!o || !o->widget)
        return;
    if (o->kind == Kind::control) {
        o->widget->setGeometry(x, y, width, height);
        return;
    }
    Decoration d = decoration();
    QSize inner(std::max(1, width - 2 * d.border_x), std::max(1, height - d.caption - 2 * d.border_y));
    o->widget->move(x, y);
    if (o->kind == Kind::main) {
        auto &w = static_cast<MainObj &>(*o);
        if (w.zoomed) {
            w.normal_geometry = QRect(QPoint(x, y), inner);
            return;
        }
        w.fixed_size = inner;
        w.frame->resize(inner);
        sync_client_size(w);
    } else {
        o->widget->resize(inner);
    }
}

Rect window_rect(Window w)
{
    QWidget *wid = widget_of(w);
    if (!wid)
        return {};
    if (!wid->isWindow()) {
        QRect g(wid->mapToGlobal(QPoint(0, 0)), wid->size());
        return to_rect(g);
    }
    return to_rect(wid->frameGeometry());
}

Rect client_rect(Window w)
{
    if (MainObj *m = find_main(w))
        return {0, 0, m->framebuffer.width(), m->framebuffer.height()};
    QWidget *wid = widget_of(w);
    return wid ? Rect{0, 0, wid->width(), wid->height()} : Rect{};
}

void invalidate(Window w, const Rect *area, bool erase)
{
    MainObj *m = find_main(w);
    if (!m)
        return;
    QRect r = area ? to_qrect(*area).intersected(m->framebuffer.rect()) : m->framebuffer.rect();
    if (r.isEmpty())
        return;
    m->invalid += r;
    m->erase_pending |= erase;
    wake_loops();
}

void update_window(Window w)
{
    MainObj *m = find_main(w);
    if (m && !m->invalid.isEmpty())
        deliver({w, Msg::paint, 0, 0});
}

Rect paint_area(Window w)
{
    MainObj *m = find_main(w);
    return m ? m->paint_area : Rect{};
}

Window active_window()
{
    return handle_of(QApplication::activeWindow());
}

Window focus_window()
{
    return handle_of(QApplication::focusWidget());
}

void set_focus(Window w)
{
    WindowObj *o = find(w);
    if (!o || !o->widget)
        return;
    if (o->kind == Kind::main) {
        auto *m = static_cast<MainObj *>(o);
        m->frame->activateWindow();
        m->client->setFocus(Qt::OtherFocusReason);
    } else {
        o->widget->setFocus(Qt::OtherFocusReason);
    }
}

void enable_window(Window w, bool on)
{
    if (QWidget *wid = widget_of(w))
        wid->setEnabled(on);
}

bool is_window_enabled(Window w)
{
    QWidget *wid = widget_of(w);
    return wid && wid->isEnabled();
}

int screen_width() { return QGuiApplication::primaryScreen()->geometry().width(); }
int screen_height() { return QGuiApplication::primaryScreen()->geometry().height(); }

int display_colours()
{
    int depth = QGuiApplication::primaryScreen()->depth();
    return depth >= 24 ? 1 << 24 : 1 << std::max(1, depth);
}

int caption_height() { return decoration().caption; }

int menu_height()
{
    MainObj *w = first_main();
    return w && w->frame ? w->frame->menu_height() : 0;
}

int border_width() { return decoration().border_x; }
int border_height() { return decoration().border_y; }
int vscroll_width() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

unsigned get_version() { return 0x0003; }   // major 3, minor 0: no extra Enter at hard reset

namespace qtb {

QRect to_qrect(const Rect &r) { return QRect(r.left, r.top, r.width(), r.height()); }
Rect to_rect(const QRect &r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

}  // namespace qtb
