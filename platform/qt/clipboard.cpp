// The clipboard through QClipboard: plain text, UTF-8 at the interface.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/clipboard.h"

bool clipboard_has_text()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->hasText() && !data->text().isEmpty();
}

std::string clipboard_text()
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdString();
}

bool set_clipboard_text(std::string_view text)
{
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text.data(), qsizetype(text.size())), QClipboard::Clipboard);
    return true;
}

void empty_clipboard()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}
