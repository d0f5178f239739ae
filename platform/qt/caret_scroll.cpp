// The caret (a blinking inverted block over the client view) and the main window's scroll bar.
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include "platform/qt/main_window.h"

namespace qtb {

namespace {

struct Caret {
    Window owner = no_window;
    QSize size;
    QPoint pos;
    int hide_level = 1;                    // created hidden; shown when the level reaches 0
    bool blink_on = true;
    QTimer *blink = nullptr;
};

Caret &caret()
{
    static Caret c;
    return c;
}

void refresh_caret()
{
    Caret &c = caret();
    if (MainObj *w = find_main(c.owner))
        w->client->update(QRect(c.pos, c.size));
}

}  // namespace

void paint_caret(ClientView *view, QPainter &p)
{
    Caret &c = caret();
    if (c.owner != view->handle || c.hide_level > 0 || !c.blink_on || c.size.isEmpty())
        return;
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(QRect(c.pos, c.size), Qt::white);
}

}  // namespace qtb

using namespace qtb;

void create_caret(Window w, int width, int height)
{
    destroy_caret();
    Caret &c = caret();
    c.owner = w;
    c.size = QSize(std::max(1, width), std::max(1, height));
    c.hide_level = 1;
    c.blink_on = true;
    if (!c.blink) {
        c.blink = new QTimer();
        QObject::connect(c.blink, &QTimer::timeout, [] {
            caret().blink_on = !caret().blink_on;
            refresh_caret();
        });
    }
    c.blink->start(500);
}

void destroy_caret()
{
    Caret &c = caret();
    refresh_caret();
    c.owner = no_window;
    c.size = QSize();
    if (c.blink)
        c.blink->stop();               // no blinking, no wake-ups, while there is no caret
}

void show_caret(Window w)
{
    Caret &c = caret();
    if (c.owner != w || c.hide_level == 0)
        return;
    if (--c.hide_level == 0) {
        c.blink_on = true;
        refresh_caret();
    }
}

void hide_caret(Window w)
{
    Caret &c = caret();
    if (c.owner != w)
        return;
    if (c.hide_level++ == 0)
        refresh_caret();
}

void set_caret_pos(int x, int y)
{
    Caret &c = caret();
    if (c.pos == QPoint(x, y))
        return;
    refresh_caret();
    c.pos = QPoint(x, y);
    c.blink_on = true;                  // a moving caret shows where it went
    refresh_caret();
}

void set_scroll_range(Window w, int min, int max)
{
    MainObj *m = find_main(w);
    if (!m)
        return;
    QSignalBlocker quiet(m->scroll);       // only the user's moves are news to the program
    m->scroll->setRange(min, std::max(min, max));
    m->scroll->setEnabled(max > min);
    m->scroll->setSliderPosition(m->scroll_value = std::clamp(m->scroll_value, min, std::max(min, max)));
}

void set_scroll_pos(Window w, int pos)
{
    MainObj *m = find_main(w);
    if (!m)
        return;
    m->scroll_value = std::clamp(pos, m->scroll->minimum(), m->scroll->maximum());
    QSignalBlocker quiet(m->scroll);
    m->scroll->setSliderPosition(m->scroll_value);
}

int scroll_pos(Window w)
{
    MainObj *m = find_main(w);
    return m ? m->scroll_value : 0;
}

void show_scroll_bar(Window w, bool show)
{
    MainObj *m = find_main(w);
    if (!m || m->scroll->isVisibleTo(m->frame) == show)
        return;
    m->scroll->setVisible(show);
    sync_client_size(*m);
}
