/*
 * Polls with a timer for the active modal window and hands it to the armed answer, once.
 */
#include "tests/support/modal_answer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "core/core.h"
#include "shell/shell.h"

void whenModalOpens(std::function<void(QWidget* modal)> answer)
{
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        // Stopped before the answer runs, since an answer that opens another event loop would let
        // the timer fire again. Deletion is deferred because this is the timer's own handler.
        poll->stop();
        poll->deleteLater();
        answer(modal);
    });
    poll->start();
}

void pressOkOnNextMessageBox()
{
    setErrorReporter(reportInErrorBox);
    whenModalOpens([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box != nullptr && box->button(QMessageBox::Ok) != nullptr) box->button(QMessageBox::Ok)->click();
    });
}
