// The help viewer: the help file, HTML, in a browser window of its own that
// stays open beside the program.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cstdio>

#include "platform/ui/application.h"
#include "platform/ui/records.h"
#include "platform/ui/resource_files.h"
#include "platform/ui/thread_calls.h"

namespace {

QPointer<QWidget> viewer;

constexpr QSize viewerSize(560, 480);

// What the window manager adds round a window's client area; none while it
// is not yet shown and framed.
QMargins frameMargins(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// The frame's top left that puts a frame of this size wholly inside the
// area, as near `wanted` as it can.
QPoint insideArea(QPoint wanted, QSize frame, const QRect& area)
{
    return {std::clamp(wanted.x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())),
            std::clamp(wanted.y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()))};
}

// A new viewer opens on the screen that shows the program's window, to the
// right of it where there is room, else to its left, else over it, and
// always wholly on that screen; its frame is taken to be like the program
// window's own.
void placeViewer(QWidget* window, QWidget* owner)
{
    QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    const QMargins margins = frameMargins(owner != nullptr ? owner : window);
    window->resize(viewerSize.boundedTo(area.size().shrunkBy(margins)));
    const QSize frame = window->size().grownBy(margins);
    QPoint wanted = area.topLeft();
    if (owner != nullptr) {
        const QRect beside = owner->frameGeometry();
        if (beside.right() + 1 + frame.width() <= area.right() + 1)
            wanted = QPoint(beside.right() + 1, beside.top());
        else if (beside.left() - frame.width() >= area.left())
            wanted = QPoint(beside.left() - frame.width(), beside.top());
        else
            wanted = beside.topLeft();
    }
    window->move(insideArea(wanted, frame, area));
}

QTextBrowser* newViewer(QWidget* owner)
{
    auto* window = new QWidget(nullptr, Qt::Window);
    // Known as the viewer from the start: assistive technology may ask
    // about it, and learn it is the viewer, while it is being built.
    viewer = window;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(applicationIcon());
    placeViewer(window, owner);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* browser = new QTextBrowser(window);
    browser->setOpenExternalLinks(true);
    browser->document()->setDocumentMargin(12);
    // Words stay whole in narrow table cells: the table grows a scroll bar
    // rather than breaking a word inside.
    browser->setWordWrapMode(QTextOption::WordWrap);
    layout->addWidget(browser);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
    return browser;
}

// Once shown, the window manager's own frame is known: the viewer moves
// wholly onto the screen if that frame took it over an edge.
void keepOnScreen(QWidget* window)
{
    QScreen* screen = window->screen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (!area.contains(frame)) window->move(insideArea(frame.topLeft(), frame.size(), area));
}

// Why the help file cannot be shown, in a few words; empty when it can.
// The file is HTML: one that cannot be read whole, or that is no UTF-8 text
// at all, would show as garbage or as nothing.
QString helpFileProblem(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) return QStringLiteral("there is no such file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return file.errorString();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return file.errorString();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError() || bytes.contains('\0')) return QStringLiteral("it is not a text file");
    return {};
}

}  // namespace

QWidget* helpViewerWindow()
{
    return viewer;
}

// Only the help topics page exists, so every command shows it. The file is
// looked up in the data directory, never in the current one. The program
// works without it; a missing or damaged file is shown as such and said on
// stderr.
BOOL WinHelpA(HWND window, LPCSTR helpFile, UINT /*command*/, ULONG_PTR /*data*/)
{
    if (!onUiThread() || helpFile == nullptr || !startQtApplication()) return FALSE;
    const QString name = QFileInfo(QString::fromLocal8Bit(helpFile)).fileName();
    const QString directory = dataDirectory();
    const QString path = directory.isEmpty() ? QString() : dataFile(directory, name);
    const QString problem = helpFileProblem(path);
    // A closed viewer is on its way out (deleted once the event loop turns):
    // a new one takes its place.
    QWidget* existing = viewer.data();
    const bool opening = existing == nullptr || !existing->isVisible();
    QWidget* owner = frameOf(window);
    QTextBrowser* browser = opening ? newViewer(owner != nullptr ? owner->window() : nullptr)
                                    : existing->findChild<QTextBrowser*>();
    QWidget* shown = browser->window();
    shown->setWindowTitle(QStringLiteral("Velorin Help"));
    if (problem.isEmpty()) {
        browser->setSearchPaths({directory});
        browser->setSource(QUrl::fromLocalFile(path), QTextDocument::HtmlResource);
    } else {
        std::fprintf(stderr, "WinHelpA: the help file \"%s\" cannot be shown: %s\n",
                     qPrintable(path.isEmpty() ? name : path), qPrintable(problem));
        const bool missing = path.isEmpty() || !QFileInfo::exists(path);
        browser->setHtml(QStringLiteral("<h2>Help is not available</h2><p>The help file \"%1\" could not be %2.</p>")
                             .arg(name.toHtmlEscaped(), missing ? QStringLiteral("found") : QStringLiteral("read")));
    }
    shown->show();
    if (opening) {
        waitUntilExposed(shown);
        keepOnScreen(shown);
    }
    shown->raise();
    shown->activateWindow();
    return problem.isEmpty() ? TRUE : FALSE;
}
