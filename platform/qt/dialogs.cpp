// Dialogs from the templates: real widgets placed by dialog units, modal runs in a nested
// message loop, modeless dialogs, and the notifications controls send to the procedure.
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include "platform/qt/dialog_widgets.h"

namespace qtb {

namespace {

void notify(Window dlg, int id, unsigned code)
{
    enqueue({dlg, Msg::command, uintptr_t(id), command_lparam(code)});
}

// Dialog units: a quarter of the dialog font's average character width, an eighth of its height.
struct Units {
    double x, y;
    explicit Units(const QFont &font)
    {
        QFontMetricsF m(font);
        x = m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0 / 4.0;
        y = m.height() / 8.0;
    }
    QRect rect(int dx, int dy, int dw, int dh) const
    {
        return QRect(int(dx * x + 0.5), int(dy * y + 0.5), int(dw * x + 0.5), int(dh * y + 0.5));
    }
};

QWidget *make_control(const ControlTemplate &ct, QWidget *dlg, Window h)
{
    QString text = QString::fromUtf8(ct.text ? ct.text : "");
    int id = ct.id;
    switch (ct.kind) {
    case Ctl::text_left:
    case Ctl::text_centre:
    case Ctl::text_right: {
        auto *l = new QLabel(dlg);
        l->setWordWrap(true);
        l->setAlignment((ct.kind == Ctl::text_left ? Qt::AlignLeft : ct.kind == Ctl::text_centre ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignTop);
        return l;
    }
    case Ctl::frame:
        return new FillFrame(dlg);
    case Ctl::edit: {
        auto *e = new QLineEdit(text, dlg);
        QObject::connect(e, &QLineEdit::textEdited, [h, id] { notify(h, id, en_change); });
        return e;
    }
    case Ctl::button:
    case Ctl::default_button: {
        auto *b = new QPushButton(text, dlg);
        b->setDefault(ct.kind == Ctl::default_button);
        QObject::connect(b, &QPushButton::clicked, [h, id] { notify(h, id, bn_clicked); });
        return b;
    }
    case Ctl::check_box:
    case Ctl::radio_button: {
        QAbstractButton *b = ct.kind == Ctl::check_box ? static_cast<QAbstractButton *>(new QCheckBox(text, dlg))
                                                        : new QRadioButton(text, dlg);
        b->setAutoExclusive(false);
        // The procedure sets check marks itself; a click only tells it.
        QObject::connect(b, &QAbstractButton::clicked, [b, h, id](bool checked) {
            b->setChecked(!checked);
            notify(h, id, bn_clicked);
        });
        return b;
    }
    case Ctl::group_box:
        return new QGroupBox(text, dlg);
    case Ctl::list_box: {
        auto *l = new QListWidget(dlg);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        QObject::connect(l, &QListWidget::itemSelectionChanged, [l, h, id] {
            if (!l->signalsBlocked())
                notify(h, id, lbn_sel_change);
        });
        QObject::connect(l, &QListWidget::itemDoubleClicked, [h, id] { notify(h, id, lbn_dbl_click); });
        return l;
    }
    }
    return nullptr;
}

Window build_dialog(const DialogTemplate &t, Window owner, DialogProc proc, bool modal)
{
    auto owned = std::make_unique<DialogObj>();
    DialogObj *d = owned.get();
    d->proc = proc;
    d->template_id = t.id;
    d->owner = owner;
    d->modal = modal;
    Window h = add_object(std::move(owned));
    WindowObj *owner_obj = find(owner);
    auto *widget = new DialogWidget(h, owner_obj && owner_obj->widget ? owner_obj->widget->window() : nullptr);
    d->widget = widget;
    widget->setWindowTitle(QString::fromUtf8(t.caption ? t.caption : ""));
    Units du(widget->font());
    widget->setFixedSize(du.rect(0, 0, t.width, t.height).size());

    std::vector<QWidget *> group_boxes;
    std::vector<std::pair<ControlObj *, std::string>> labels;
    QLabel *waiting_label = nullptr;        // a label's mnemonic moves the focus to the next control
    for (const auto &ct : t.controls) {
        QWidget *w = make_control(ct, widget, h);
        w->setGeometry(du.rect(ct.x, ct.y, ct.width, ct.height));
        w->setEnabled(!ct.disabled);
        auto c = std::make_unique<ControlObj>();
        c->dialog = h;
        c->id = ct.id;
        c->ctl = ct.kind;
        c->widget = w;
        ControlObj &control = *c;
        Window ch = add_object(std::move(c));
        d->controls.try_emplace(ct.id, ch);
        d->all_controls.push_back(ch);
        if (waiting_label && w->focusPolicy() != Qt::NoFocus)
            waiting_label->setBuddy(w);
        waiting_label = nullptr;
        if (ct.kind == Ctl::group_box)
            group_boxes.push_back(w);
        if (auto *label = qobject_cast<QLabel *>(w))
            waiting_label = label;
        labels.push_back({&control, ct.text ? ct.text : ""});
    }
    for (QWidget *g : group_boxes)
        g->lower();                          // a group box frames its row; the buttons stay on top
    for (auto &[control, text] : labels)     // once their buddies are known
        if (control->ctl <= Ctl::text_right)
            set_control_text(*control, text);
    return h;
}

Window open_dialog(int template_id, Window owner, DialogProc proc, bool modal)
{
    const DialogTemplate *t = find_dialog_template(template_id);
    if (!t)
        return no_window;
    Window h = build_dialog(*t, owner, proc, modal);
    if (proc)
        proc(h, Msg::init_dialog, 0, 0);
    DialogObj *d = find_dialog(h);
    if (d && !d->ended && d->widget) {
        d->widget->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
        d->widget->show();
        d->widget->raise();
        d->widget->activateWindow();
    }
    return h;
}

}  // namespace

DialogWidget::DialogWidget(Window h, QWidget *parent) : QDialog(parent), handle(h) {}

void DialogWidget::reject()
{
    notify(handle, id_cancel, bn_clicked);
}

void DialogWidget::closeEvent(QCloseEvent *e)
{
    e->ignore();
    notify(handle, id_cancel, bn_clicked);
}

void DialogWidget::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter presses the default button, or answers OK when there is none.
        for (QPushButton *b : findChildren<QPushButton *>())
            if (b->isDefault() && b->isVisible() && b->isEnabled()) {
                b->click();
                return;
            }
        notify(handle, id_ok, bn_clicked);
        return;
    }
    QDialog::keyPressEvent(e);
}

void FillFrame::fill(int width_px, bool black)
{
    int w = width_px < 0 ? pixels.width() : std::min(width_px, pixels.width());
    if (w <= 0)
        return;
    QPainter(&pixels).fillRect(0, 0, w, pixels.height(), black ? Qt::black : Qt::white);
    update(0, 0, w, height());
}

void FillFrame::resizeEvent(QResizeEvent *)
{
    QImage fresh(size(), QImage::Format_RGB32);
    fresh.fill(Qt::white);
    QPainter(&fresh).drawImage(0, 0, pixels);
    pixels = fresh;
}

void FillFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, pixels);
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void close_dialog(Window dlg)
{
    DialogObj *d = find_dialog(dlg);
    if (!d)
        return;
    for (Window handle : d->all_controls) {
        drop_messages(handle);
        remove_object(handle);
    }
    kill_timers_of(dlg);
    drop_messages(dlg);
    delete d->widget.data();
    remove_object(dlg);
}

}  // namespace qtb

using namespace qtb;

int dialog_box(int template_id, Window owner, DialogProc proc)
{
    Window h = open_dialog(template_id, owner, proc, true);
    if (!h)
        return -1;
    run_modal_loop([h] {
        DialogObj *d = find_dialog(h);
        return !d || d->ended;
    });
    DialogObj *d = find_dialog(h);
    int result = d && d->ended ? d->result : -1;
    close_dialog(h);
    return_focus(owner);
    return result;
}

Window create_dialog(int template_id, Window owner, DialogProc proc)
{
    return open_dialog(template_id, owner, proc, false);
}

void end_dialog(Window dlg, int result)
{
    DialogObj *d = find_dialog(dlg);
    if (!d || d->ended)
        return;
    d->ended = true;
    d->result = result;
    if (d->widget)
        d->widget->hide();
    wake_loops();
}

int dialog_template_of(Window dlg)
{
    DialogObj *d = find_dialog(dlg);
    return d ? d->template_id : 0;
}
