// Widgets of dialogs built from templates: the dialog window itself and the fillable frame.
#pragma once

#include <QDialog>
#include <QImage>

#include "platform/qt/backend.h"

namespace qtb {

class DialogWidget : public QDialog {
public:
    explicit DialogWidget(Window handle, QWidget *parent);
    Window handle;
protected:
    void reject() override;                        // Escape: the procedure gets Cancel
    void closeEvent(class QCloseEvent *e) override;
    void keyPressEvent(class QKeyEvent *e) override;
};

// A blank rectangle that the program fills from its left edge (a progress bar).
class FillFrame : public QWidget {
public:
    explicit FillFrame(QWidget *parent) : QWidget(parent) {}
    void fill(int width_px, bool black);
    QImage pixels;
protected:
    void resizeEvent(class QResizeEvent *e) override;
    void paintEvent(class QPaintEvent *e) override;
};

void close_dialog(Window dlg);
void set_control_text(ControlObj &c, const std::string &text);

}  // namespace qtb
