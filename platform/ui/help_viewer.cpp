// The help viewer: the help file, HTML, in a browser window of its own that
// stays open beside the program.
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

#include "platform/ui/application.h"
#include "platform/ui/records.h"
#include "platform/ui/resource_files.h"
#include "platform/ui/thread_calls.h"

namespace {

QPointer<QWidget> viewer;

QTextBrowser* openViewer()
{
    if (viewer == nullptr) {
        viewer = new QWidget(nullptr, Qt::Window);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->resize(560, 480);
        auto* layout = new QVBoxLayout(viewer);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* browser = new QTextBrowser(viewer);
        browser->setOpenExternalLinks(true);
        browser->document()->setDocumentMargin(12);
        layout->addWidget(browser);
    }
    return viewer->findChild<QTextBrowser*>();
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
BOOL WinHelpA(HWND /*window*/, LPCSTR helpFile, UINT /*command*/, ULONG_PTR /*data*/)
{
    if (!onUiThread() || helpFile == nullptr || !startQtApplication()) return FALSE;
    const QString name = QFileInfo(QString::fromLocal8Bit(helpFile)).fileName();
    const QString directory = dataDirectory();
    const QString path = directory.isEmpty() ? QString() : dataFile(directory, name);
    const QString problem = helpFileProblem(path);
    QTextBrowser* browser = openViewer();
    viewer->setWindowTitle(QStringLiteral("Velorin Help"));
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
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return problem.isEmpty() ? TRUE : FALSE;
}
