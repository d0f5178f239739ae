// Dialog controls by id: texts, numbers, check marks, enabling, showing, default buttons, edit
// limits, the fillable frame, list boxes and directory lists.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "platform/common/dirlist.h"
#include "platform/qt/dialog_widgets.h"

using namespace qtb;

namespace {

template <class W>
W *widget(Window dlg, int id)
{
    ControlObj *c = find_control(dlg, id);
    return c && c->widget ? qobject_cast<W *>(c->widget.data()) : nullptr;
}

// A label shows its '&' as a mnemonic only when it has a control to send the focus to.
QString label_text(const QLabel &l, const std::string &text)
{
    QString t = QString::fromUtf8(text.c_str());
    if (l.buddy())
        return t;
    t.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    t.remove(QLatin1Char('&'));
    t.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return t;
}

}  // namespace

Window dlg_item(Window dlg, int id)
{
    ControlObj *c = find_control(dlg, id);
    return c ? c->handle : no_window;
}

void qtb::set_control_text(ControlObj &c, const std::string &t)
{
    if (!c.widget)
        return;
    c.text = t;
    QString q = QString::fromUtf8(t.c_str());
    if (auto *e = qobject_cast<QLineEdit *>(c.widget))
        e->setText(q);
    else if (auto *l = qobject_cast<QLabel *>(c.widget))
        l->setText(label_text(*l, t));
    else if (auto *b = qobject_cast<QAbstractButton *>(c.widget))
        b->setText(q);
    else if (auto *g = qobject_cast<QGroupBox *>(c.widget))
        g->setTitle(q);
}

void set_dlg_item_text(Window dlg, int id, const char *text)
{
    if (ControlObj *c = find_control(dlg, id))
        set_control_text(*c, text ? text : "");
}

std::string dlg_item_text(Window dlg, int id, int max_chars)
{
    ControlObj *c = find_control(dlg, id);
    if (!c || !c->widget || max_chars <= 0)
        return {};
    std::string t;
    if (auto *e = qobject_cast<QLineEdit *>(c->widget))
        t = e->text().toStdString();
    else if (auto *b = qobject_cast<QAbstractButton *>(c->widget))
        t = b->text().toStdString();
    else if (auto *g = qobject_cast<QGroupBox *>(c->widget))
        t = g->title().toStdString();
    else
        t = c->text;
    return t.substr(0, size_t(max_chars));
}

void set_dlg_item_int(Window dlg, int id, long value)
{
    set_dlg_item_text(dlg, id, std::to_string(value).c_str());
}

void check_dlg_button(Window dlg, int id, bool checked)
{
    if (auto *b = widget<QAbstractButton>(dlg, id); b && b->isCheckable())
        b->setChecked(checked);
}

bool is_dlg_button_checked(Window dlg, int id)
{
    auto *b = widget<QAbstractButton>(dlg, id);
    return b && b->isChecked();
}

void check_radio_button(Window dlg, int first_id, int last_id, int checked_id)
{
    for (int id = first_id; id <= last_id; ++id)
        check_dlg_button(dlg, id, id == checked_id);
}

void enable_dlg_item(Window dlg, int id, bool on)
{
    if (auto *w = widget<QWidget>(dlg, id))
        w->setEnabled(on);
}

void show_dlg_item(Window dlg, int id, bool visible)
{
    if (auto *w = widget<QWidget>(dlg, id))
        w->setVisible(visible);
}

void set_default_button(Window dlg, int id, bool is_default)
{
    if (auto *b = widget<QPushButton>(dlg, id))
        b->setDefault(is_default);
}

void set_edit_limit(Window dlg, int id, int max_chars)
{
    if (auto *e = widget<QLineEdit>(dlg, id))
        e->setMaxLength(max_chars > 0 ? max_chars : 32767);
}

Rect control_rect(Window dlg, int id)
{
    auto *w = widget<QWidget>(dlg, id);
    return w ? Rect{0, 0, w->width(), w->height()} : Rect{};
}

void fill_control(Window dlg, int id, int width_px, bool black)
{
    ControlObj *c = find_control(dlg, id);
    if (auto *f = c ? dynamic_cast<FillFrame *>(c->widget.data()) : nullptr)
        f->fill(width_px, black);
}

void lb_reset(Window dlg, int id)
{
    if (auto *l = widget<QListWidget>(dlg, id)) {
        QSignalBlocker quiet(l);
        l->clear();
    }
}

int lb_add(Window dlg, int id, const std::string &text)
{
    auto *l = widget<QListWidget>(dlg, id);
    if (!l)
        return -1;
    QSignalBlocker quiet(l);
    l->addItem(QString::fromStdString(text));
    return l->count() - 1;
}

void lb_delete(Window dlg, int id, int index)
{
    auto *l = widget<QListWidget>(dlg, id);
    if (!l || index < 0 || index >= l->count())
        return;
    QSignalBlocker quiet(l);
    delete l->takeItem(index);
}

int lb_count(Window dlg, int id)
{
    auto *l = widget<QListWidget>(dlg, id);
    return l ? l->count() : 0;
}

int lb_selection(Window dlg, int id)
{
    auto *l = widget<QListWidget>(dlg, id);
    if (!l)
        return -1;
    auto selected = l->selectedItems();
    return selected.isEmpty() ? -1 : l->row(selected.front());
}

void lb_select(Window dlg, int id, int index)
{
    auto *l = widget<QListWidget>(dlg, id);
    if (!l)
        return;
    QSignalBlocker quiet(l);           // only the user's choices are notified
    if (index >= 0 && index < l->count()) {
        l->setCurrentRow(index);
        l->item(index)->setSelected(true);
        l->scrollToItem(l->item(index));
    } else {
        l->clearSelection();
    }
}

std::string lb_text(Window dlg, int id, int index)
{
    auto *l = widget<QListWidget>(dlg, id);
    if (!l || index < 0 || index >= l->count())
        return {};
    return l->item(index)->text().toStdString();
}

bool dlg_dir_list(Window dlg, const std::string &spec, int list_id, int path_id, unsigned attrs)
{
    DirListing listing;
    if (!list_directory(spec, attrs & dir_with_directories, listing))
        return false;
    lb_reset(dlg, list_id);
    for (const auto &e : listing.entries)
        lb_add(dlg, list_id, e);
    if (path_id)
        set_dlg_item_text(dlg, path_id, listing.directory.c_str());
    return true;
}

bool dlg_dir_select(Window dlg, std::string &name, int list_id)
{
    int sel = lb_selection(dlg, list_id);
    if (sel < 0) {
        name.clear();
        return false;
    }
    return select_dir_entry(lb_text(dlg, list_id, sel), name);
}
