/*
 * Writes a message to stderr and then, if the Qt application starts, shows it in a modal box, so
 * the text is out even where no window can open.
 */
#include <QMessageBox>
#include <QString>
#include <cstdio>
#include <cstring>

#include "platform/qt_application.h"
#include "platform/user_interface.h"

int MessageBoxA(HWND /*owner*/, LPCSTR text, LPCSTR caption, UINT type)
{
    const char* message = text != nullptr ? text : "";
    const std::size_t length = std::strlen(message);
    // The length test comes first, so an empty message never reads the character before its start.
    std::fprintf(stderr, "%s%s", message, length > 0 && message[length - 1] == '\n' ? "" : "\n");
    std::fflush(stderr);
    if (!startQtApplication()) return IDOK;

    const QMessageBox::Icon icon = (type & MB_ICONERROR) != 0 ? QMessageBox::Critical : QMessageBox::NoIcon;
    QMessageBox box(icon, QString::fromLocal8Bit(caption != nullptr ? caption : "Error"),
                    QString::fromLocal8Bit(message), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return IDOK;
}
