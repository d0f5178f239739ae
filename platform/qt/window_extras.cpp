// The rest of the window operations: a dialog's owner, the visual bell, and the mouse state
// that selection drags follow.
#include <QApplication>
#include <QCursor>
#include <QWidget>

#include "platform/qt/backend.h"
#include "platform/qt/main_window.h"

using namespace qtb;

Window get_owner(Window w)
{
    DialogObj *d = find_dialog(w);
    return d ? d->owner : no_window;
}

void flash_window(Window w, bool)
{
    if (WindowObj *o = find(w); o && o->widget)
        QApplication::alert(o->widget->window(), 100);
}

bool left_button_held()
{
    return QApplication::mouseButtons() & Qt::LeftButton;
}

void mouse_position(Window w, int &x, int &y)
{
    x = y = 0;
    MainObj *m = find_main(w);
    if (!m || !m->client)
        return;
    QPoint p = m->client->mapFromGlobal(QCursor::pos());
    x = p.x();
    y = p.y();
}
