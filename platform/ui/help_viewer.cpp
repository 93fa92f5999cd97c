// The help viewer: the help file, HTML, in a browser window of its own that
// stays open beside the program.
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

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

}  // namespace

QWidget* helpViewerWindow()
{
    return viewer;
}

// Only the help topics page exists, so every command shows it. The file is
// looked up in the data directory, never in the current one.
BOOL WinHelpA(HWND /*window*/, LPCSTR helpFile, UINT /*command*/, ULONG_PTR /*data*/)
{
    if (!onUiThread() || helpFile == nullptr || !startQtApplication()) return FALSE;
    const QString name = QFileInfo(QString::fromLocal8Bit(helpFile)).fileName();
    const QString directory = dataDirectory();
    const QString path = directory.isEmpty() ? QString() : dataFile(directory, name);
    const bool found = !path.isEmpty() && QFileInfo(path).isFile();
    QTextBrowser* browser = openViewer();
    viewer->setWindowTitle(QStringLiteral("Velorin Help"));
    if (found) {
        browser->setSearchPaths({directory});
        browser->setSource(QUrl::fromLocalFile(path), QTextDocument::HtmlResource);
    } else {
        browser->setHtml(QStringLiteral("<h2>Help is not available</h2><p>The help file \"%1\" could not be found.</p>")
                             .arg(name.toHtmlEscaped()));
    }
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return found ? TRUE : FALSE;
}
