// When its connection to the display server breaks (the compositor or the
// X server has gone: a crash, or a logout that ends it before its clients),
// Qt ends the process itself: on Wayland at once with _exit, on X11 through
// exit. It says so first, in a warning, and that warning is the program's
// last moment: no close box, no exit handler follows on Wayland. So the
// message handler watches for it and runs the program's last words there.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <array>
#include <atomic>
#include <chrono>
#include <string_view>
#include <thread>

#include "platform/ui/user_interface.h"

namespace {

// The platform plugins' own words (Qt 6's Wayland and xcb plugins).
constexpr std::array<std::string_view, 3> brokenConnection{
    "The Wayland connection broke",
    "The Wayland connection experienced a fatal error",
    "The X11 connection broke",
};

std::atomic<void (*)()> lastWords{nullptr};
std::atomic<bool> wordsSaid{false};
QtMessageHandler qtsHandler = nullptr;

bool tellsOfABrokenConnection(const QString& message)
{
    const QByteArray text = message.toUtf8();
    const std::string_view said(text.constData(), static_cast<std::size_t>(text.size()));
    for (const std::string_view words : brokenConnection)
        if (said.starts_with(words)) return true;
    return false;
}

// Qt's own handler prints first, so that the reason is on stderr before
// anything else is tried.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (qtsHandler != nullptr) qtsHandler(type, context, message);
    if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg) return;
    if (!tellsOfABrokenConnection(message)) return;
    // Several threads see the broken connection (the main thread and Qt's
    // Wayland reader): the words run once, and the others wait for them,
    // since each ends the process as soon as this returns. A close stuck
    // for 5 s is given up: the process must still end.
    void (*words)() = lastWords.exchange(nullptr);
    if (words != nullptr) {
        words();
        wordsSaid.store(true);
        return;
    }
    for (int waited = 0; !wordsSaid.load() && waited < 5000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

// Called before the window system starts, and so before any other thread
// can print through the handler.
void endOnLostDisplay(void (*words)())
{
    wordsSaid.store(words == nullptr);
    lastWords.store(words);
    // Qt hands back its default handler where none was installed, so a
    // second call finds this one in place.
    if (qtsHandler == nullptr) qtsHandler = qInstallMessageHandler(onQtMessage);
}
