#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/ui/application.h"
#include "platform/ui/records.h"
#include "platform/ui/thread_calls.h"

namespace {

void showBox(HWND owner, const char* message, LPCSTR caption, UINT type)
{
    const QMessageBox::Icon icon = (type & MB_ICONERROR) != 0 ? QMessageBox::Critical : QMessageBox::NoIcon;
    QWidget* parent = isLive(owner) ? owner->frame->window() : nullptr;
    QMessageBox box(icon, QString::fromLocal8Bit(caption != nullptr ? caption : "Error"),
                    QString::fromLocal8Bit(message), QMessageBox::Ok, parent);
    box.setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
}

}  // namespace

// A box asked for on another thread (the playback's timer) opens on the
// user-interface thread, which owns all widgets, while the caller waits; see
// thread_calls.cpp for why that wait ends.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    const char* message = text != nullptr ? text : "";
    const std::size_t length = std::strlen(message);
    std::fprintf(stderr, "%s%s", message, length > 0 && message[length - 1] == '\n' ? "" : "\n");
    std::fflush(stderr);
    // Qt's application belongs to the process's main thread; a box asked for
    // elsewhere before it exists stays on standard error.
    if (QApplication::instance() == nullptr && (gettid() != getpid() || !startQtApplication())) return IDOK;
    runOnUiThread([&] { showBox(owner, message, caption, type); });
    return IDOK;
}
