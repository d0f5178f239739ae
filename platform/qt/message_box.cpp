// Message boxes with title, icon and buttons, answered through the program's own message loop,
// and the beep.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "platform/qt/backend.h"

namespace {

struct ButtonRow { unsigned style; std::initializer_list<std::pair<QMessageBox::StandardButton, int>> buttons; };

const ButtonRow button_rows[] = {
    {mb_ok, {{QMessageBox::Ok, id_ok}}},
    {mb_ok_cancel, {{QMessageBox::Ok, id_ok}, {QMessageBox::Cancel, id_cancel}}},
    {mb_yes_no_cancel, {{QMessageBox::Yes, id_yes}, {QMessageBox::No, id_no}, {QMessageBox::Cancel, id_cancel}}},
    {mb_yes_no, {{QMessageBox::Yes, id_yes}, {QMessageBox::No, id_no}}},
    {mb_retry_cancel, {{QMessageBox::Retry, id_retry}, {QMessageBox::Cancel, id_cancel}}},
};

QMessageBox::Icon icon_of(unsigned style)
{
    switch (style & 0xF0) {
    case mb_icon_stop: return QMessageBox::Critical;
    case mb_icon_question: return QMessageBox::Question;
    case mb_icon_exclamation: return QMessageBox::Warning;
    case mb_icon_information: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

}  // namespace

int message_box(Window owner, const char *text, const char *title, unsigned style)
{
    const ButtonRow *row = &button_rows[0];
    for (const auto &r : button_rows)
        if (r.style == (style & 0x0F))
            row = &r;
    QWidget *parent = nullptr;
    if (qtb::WindowObj *o = qtb::find(owner))
        parent = o->widget ? o->widget->window() : nullptr;

    QMessageBox box(icon_of(style), QString::fromUtf8(title ? title : ""), QString::fromUtf8(text ? text : ""),
                    QMessageBox::NoButton, parent);
    std::map<QAbstractButton *, int> answers;
    for (auto [button, id] : row->buttons)
        answers[box.addButton(button)] = id;
    // Escape and the close button answer Cancel, No in a yes/no box, or OK when that is all;
    // so does a box that the end of the run takes away unanswered.
    int answer = row->buttons.begin()->second;
    for (auto [button, id] : row->buttons)
        if (id == id_cancel || (id == id_no && row->style == mb_yes_no) || row->style == mb_ok) {
            box.setEscapeButton(box.button(button));
            answer = id;
        }
    box.setWindowModality(Qt::ApplicationModal);

    bool done = false;
    QObject::connect(&box, &QMessageBox::buttonClicked, [&](QAbstractButton *b) {
        if (auto it = answers.find(b); it != answers.end())
            answer = it->second;
        done = true;
        qtb::wake_loops();
    });
    QObject::connect(&box, &QDialog::finished, [&](int) { done = true; qtb::wake_loops(); });
    if (!parent || !parent->isVisible()) {      // before the main window shows: the screen's centre
        box.adjustSize();
        box.move(box.screen()->availableGeometry().center() - box.rect().center());
    }
    box.show();
    box.raise();
    box.activateWindow();
    qtb::run_modal_loop([&] { return done; });
    box.hide();
    qtb::return_focus(owner);
    return answer;
}

void message_beep(unsigned)
{
    QApplication::beep();
}
