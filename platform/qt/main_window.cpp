// Main windows: the frame, the client view and the events they turn into messages.
#include "platform/qt/main_window.h"
#include "platform/qt/dialog_widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

namespace qtb {

namespace {

constexpr uintptr_t sc_close = 0xF060;      // system command: close the window
constexpr uintptr_t mk_lbutton = 0x1, mk_rbutton = 0x2, mk_shift = 0x4, mk_control = 0x8;

intptr_t point_lparam(QPoint p)
{
    return intptr_t(uint16_t(p.x())) | intptr_t(uint16_t(p.y())) << 16;
}

uintptr_t mouse_keys(const QMouseEvent &e)
{
    uintptr_t k = 0;
    if (e.buttons() & Qt::LeftButton) k |= mk_lbutton;
    if (e.buttons() & Qt::RightButton) k |= mk_rbutton;
    if (e.modifiers() & Qt::ShiftModifier) k |= mk_shift;
    if (e.modifiers() & Qt::ControlModifier) k |= mk_control;
    return k;
}

unsigned size_state(const MainObj &w)
{
    if (w.frame->isMinimized())
        return size_minimized;
    return w.zoomed ? size_maximized : size_restored;
}

void post_size(MainObj &w)
{
    QSize s = w.framebuffer.size();
    enqueue({w.handle, Msg::size, size_state(w), intptr_t(uint16_t(s.width())) | intptr_t(uint16_t(s.height())) << 16});
}

void scroll_action(MainObj &w, int action)
{
    QScrollBar *bar = w.scroll;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: enqueue({w.handle, Msg::vscroll, sb_line_down, 0}); break;
    case QAbstractSlider::SliderSingleStepSub: enqueue({w.handle, Msg::vscroll, sb_line_up, 0}); break;
    case QAbstractSlider::SliderPageStepAdd: enqueue({w.handle, Msg::vscroll, sb_page_down, 0}); break;
    case QAbstractSlider::SliderPageStepSub: enqueue({w.handle, Msg::vscroll, sb_page_up, 0}); break;
    case QAbstractSlider::SliderToMinimum: enqueue({w.handle, Msg::vscroll, sb_top, 0}); break;
    case QAbstractSlider::SliderToMaximum: enqueue({w.handle, Msg::vscroll, sb_bottom, 0}); break;
    case QAbstractSlider::SliderMove:
        enqueue({w.handle, Msg::vscroll, sb_thumb_track, bar->sliderPosition()});
        return;                           // the thumb follows the mouse while dragged
    default: return;
    }
    // The program decides the position; the bar only shows what it was told.
    QSignalBlocker quiet(bar);
    bar->setSliderPosition(w.scroll_value);
}

// A wheel turn as scroll-bar line requests, the system's lines per notch (120 units) each.
void wheel_lines(Window h, QWheelEvent &e)
{
    MainObj *w = find_main(h);
    if (!w)
        return;
    w->wheel_rest += e.angleDelta().y() * QApplication::wheelScrollLines();
    for (; w->wheel_rest >= 120; w->wheel_rest -= 120)
        enqueue({h, Msg::vscroll, sb_line_up, 0});
    for (; w->wheel_rest <= -120; w->wheel_rest += 120)
        enqueue({h, Msg::vscroll, sb_line_down, 0});
    e.accept();
}

}  // namespace

void FrameScrollBar::wheelEvent(QWheelEvent *e)
{
    wheel_lines(handle, *e);
}

ClientView::ClientView(Window h, QWidget *parent) : QWidget(parent), handle(h)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setMouseTracking(true);
}

bool ClientView::event(QEvent *e)
{
    // Tab and Backtab would move the focus; here they are keys like any other.
    if (e->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent *>(e));
        return true;
    }
    return QWidget::event(e);
}

void ClientView::paintEvent(QPaintEvent *e)
{
    MainObj *w = find_main(handle);
    if (!w)
        return;
    QPainter p(this);
    for (const QRect &r : e->region())
        p.drawImage(r.topLeft(), w->framebuffer, r);
    paint_caret(this, p);
}

void ClientView::keyPressEvent(QKeyEvent *e)
{
    Message m = key_message(handle, *e, true);
    if (m.wparam) {
        enqueue(m);
        return;
    }
    // A key the keyboard layer has no code for (a layout's extra key, a remapped or composed
    // one) still gives its characters, as a Unicode window gets them.
    for (char32_t c : e->text().toUcs4())
        if (c >= 0x20 && c != 0x7F)
            enqueue({handle, Msg::character, uintptr_t(c), 1});
}

void ClientView::keyReleaseEvent(QKeyEvent *e)
{
    if (e->isAutoRepeat())                   // a held key repeats its key-down only
        return;
    Message m = key_message(handle, *e, false);
    if (m.wparam)
        enqueue(m);
}

void ClientView::mousePressEvent(QMouseEvent *e)
{
    Msg type = e->button() == Qt::LeftButton ? Msg::left_down : e->button() == Qt::RightButton ? Msg::right_down : Msg::none;
    if (type != Msg::none)
        enqueue({handle, type, mouse_keys(*e), point_lparam(e->position().toPoint())});
}

void ClientView::mouseDoubleClickEvent(QMouseEvent *e)
{
    mousePressEvent(e);                      // the window has no double-click style
}

void ClientView::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        enqueue({handle, Msg::left_up, mouse_keys(*e), point_lparam(e->position().toPoint())});
}

void ClientView::mouseMoveEvent(QMouseEvent *e)
{
    enqueue({handle, Msg::mouse_move, mouse_keys(*e), point_lparam(e->position().toPoint())});
}

void ClientView::wheelEvent(QWheelEvent *e)
{
    wheel_lines(handle, *e);
}

void ClientView::focusInEvent(QFocusEvent *)
{
    enqueue({handle, Msg::set_focus, 0, 0});
}

void ClientView::focusOutEvent(QFocusEvent *)
{
    forget_key_texts();
    enqueue({handle, Msg::kill_focus, 0, 0});
}

MainFrame::MainFrame(Window h) : handle(h)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

int MainFrame::menu_height() const
{
    return menu_bar ? menu_bar->sizeHint().height() : 0;
}

void MainFrame::place_children()
{
    MainObj *w = find_main(handle);
    if (!w)
        return;
    int mh = menu_height();
    int sbw = w->scroll->isVisibleTo(this) ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    if (menu_bar)
        menu_bar->setGeometry(0, 0, width(), mh);
    w->client->setGeometry(0, mh, std::max(0, width() - sbw), std::max(0, height() - mh));
    w->scroll->setGeometry(width() - sbw, mh, sbw, std::max(0, height() - mh));
}

void MainFrame::resizeEvent(QResizeEvent *)
{
    MainObj *w = find_main(handle);
    if (!w)
        return;
    // The window has no sizing border: a size the user dragged is put back (size hints would
    // also take the maximise button away, and maximising is how the screen grows).
    if (!w->zoomed && !isMaximized() && !isMinimized() && w->fixed_size.isValid() && size() != w->fixed_size) {
        QTimer::singleShot(0, this, [this] {
            MainObj *m = find_main(handle);
            if (m && !m->zoomed && !isMaximized() && size() != m->fixed_size)
                resize(m->fixed_size);
        });
        return;
    }
    sync_client_size(*w);
}

void MainFrame::moveEvent(QMoveEvent *)
{
    QPoint p = geometry().topLeft();
    enqueue({handle, Msg::move, 0, point_lparam(p)});
}

void MainFrame::closeEvent(QCloseEvent *e)
{
    // The window procedure decides whether the window closes.
    e->ignore();
    enqueue({handle, Msg::sys_command, sc_close, 0});
}

void MainFrame::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::WindowStateChange)
        if (MainObj *w = find_main(handle)) {
            // Maximised or restored by the window manager's buttons.
            if (isMaximized() && !w->zoomed) {
                w->normal_geometry = geometry();
                w->zoomed = true;
            } else if (!isMaximized() && !isMinimized() && w->zoomed) {
                w->zoomed = false;
            }
            post_size(*w);
        }
    QWidget::changeEvent(e);
}

void sync_client_size(MainObj &w)
{
    w.frame->place_children();
    QSize client(std::max(0, w.frame->width() - (w.scroll->isVisibleTo(w.frame) ? w.frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0)),
                 std::max(0, w.frame->height() - w.frame->menu_height()));
    if (client == w.framebuffer.size())
        return;
    QImage fresh(client, QImage::Format_RGB32);
    fresh.fill(Qt::white);
    QPainter(&fresh).drawImage(0, 0, w.framebuffer);
    w.framebuffer = fresh;
    w.invalid = QRegion(fresh.rect());
    w.erase_pending = true;
    post_size(w);
}

long main_default_proc(Window h, Msg m, uintptr_t wparam, intptr_t)
{
    switch (m) {
    case Msg::sys_command:
        if (wparam == sc_close)
            send_message(h, Msg::close);
        return 0;
    case Msg::close:
        destroy_window(h);
        return 0;
    case Msg::sys_key_down:
        if (wparam == 0x73 && key_down_now(0x12))      // Alt+F4 closes, as the system menu would
            send_message(h, Msg::sys_command, sc_close);
        return 0;
    case Msg::query_end_session:
        return 1;
    case Msg::erase_background:
        return 0;
    default:
        return 0;
    }
}

}  // namespace qtb

using namespace qtb;

Window create_main_window(const char *title, WindowProc proc, int x, int y, int width, int height)
{
    auto owned = std::make_unique<MainObj>();
    MainObj *w = owned.get();
    w->proc = proc;
    Window h = add_object(std::move(owned));
    w->frame = new MainFrame(h);
    w->widget = w->frame;
    w->frame->setWindowTitle(QString::fromUtf8(title ? title : ""));
    w->frame->menu_bar = new QMenuBar(w->frame);
    build_menu(w->frame->menu_bar, h);
    w->client = new ClientView(h, w->frame);
    w->scroll = new FrameScrollBar(h, w->frame);
    w->scroll->setFocusPolicy(Qt::NoFocus);
    w->scroll->setRange(0, 0);
    w->scroll->setPageStep(1);
    QObject::connect(w->scroll, &QAbstractSlider::actionTriggered, [h](int action) {
        if (MainObj *m = find_main(h))
            scroll_action(*m, action);
    });
    QObject::connect(w->scroll, &QAbstractSlider::sliderReleased, [h]() {
        if (MainObj *m = find_main(h)) {
            enqueue({h, Msg::vscroll, sb_thumb_position, m->scroll->sliderPosition()});
            enqueue({h, Msg::vscroll, sb_end_scroll, 0});
            QSignalBlocker quiet(m->scroll);
            m->scroll->setSliderPosition(m->scroll_value);
        }
    });
    w->show_timer = new QTimer(w->frame);
    w->show_timer->setSingleShot(true);
    QObject::connect(w->show_timer, &QTimer::timeout, [h] {
        if (MainObj *m = find_main(h))
            show_dirty(*m);
    });
    w->dc = create_window_dc(h);
    move_window(h, x, y, width, height);
    drop_messages(h);                         // the size of creation is not news
    if (proc(h, Msg::create, 0, 0) < 0) {
        destroy_window(h);
        return no_window;
    }
    return find(h) ? h : no_window;
}

void destroy_window(Window h)
{
    WindowObj *obj = find(h);
    if (!obj)
        return;
    if (obj->kind == Kind::main) {
        deliver({h, Msg::destroy, 0, 0});
        auto *w = static_cast<MainObj *>(obj);
        remove_dc(w->dc);
        kill_timers_of(h);
        if (w->frame)
            delete w->frame;
        w->frame = nullptr;
        drop_messages(h);
        remove_object(h);
    } else if (obj->kind == Kind::dialog) {
        if (static_cast<DialogObj *>(obj)->modal) {
            end_dialog(h, 0);                 // its modal run closes it
        } else {
            Window owner = static_cast<DialogObj *>(obj)->owner;
            close_dialog(h);
            return_focus(owner);
        }
    }
}

long default_window_proc(Window w, Msg m, uintptr_t wparam, intptr_t lparam)
{
    return main_default_proc(w, m, wparam, lparam);
}
