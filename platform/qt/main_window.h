// The widgets of a main window: the frame with its menu bar, the client view that shows the
// framebuffer, and the vertical scroll bar.
#pragma once

#include <QWidget>
#include "platform/qt/backend.h"

#include <QScrollBar>

class QMenuBar;
class QWheelEvent;

namespace qtb {

class ClientView : public QWidget {
public:
    ClientView(Window handle, QWidget *parent);
    Window handle;
protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    bool focusNextPrevChild(bool) override { return false; }   // Tab is a key for the terminal
};

// The window's vertical scroll bar: the wheel over it scrolls the text line by line, as the
// wheel over the text does, instead of moving the thumb on its own.
class FrameScrollBar : public QScrollBar {
public:
    FrameScrollBar(Window handle, QWidget *parent) : QScrollBar(Qt::Vertical, parent), handle(handle) {}
    Window handle;
protected:
    void wheelEvent(QWheelEvent *e) override;
};

class MainFrame : public QWidget {
public:
    MainFrame(Window handle);
    Window handle;
    QMenuBar *menu_bar = nullptr;
    int menu_height() const;
    void place_children();
protected:
    void resizeEvent(QResizeEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;
};

// The caret: one for the program, drawn over the client view by inverting its cells.
void paint_caret(ClientView *view, class QPainter &p);

}  // namespace qtb
