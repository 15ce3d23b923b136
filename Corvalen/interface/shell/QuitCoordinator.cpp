#include "interface/shell/QuitCoordinator.h"

#include "interface/screen/AppLinks.h"
#include "model/ProcessEnd.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

namespace Corvalen {

namespace {

bool terminating = false;

// The open sheets of a window: visible dialogs standing over it.
QList<QDialog*> sheetsOf(QWidget* window) {
    QList<QDialog*> sheets;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (!dialog || !dialog->isVisible() || !dialog->parentWidget()) continue;
        if (dialog->parentWidget()->window() == window) sheets.append(dialog);
    }
    return sheets;
}

// Windows that sheets stand over, in the application's order.
QList<QWidget*> mainWindows() {
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (!qobject_cast<QDialog*>(widget) && widget->isWindow()) windows.append(widget);
    return windows;
}

void retryQuitLater(int attempt, QuitAction finalAction) {
    QTimer::singleShot(quitRetryMilliseconds, Qt::PreciseTimer, QCoreApplication::instance(),
                       [attempt, finalAction = std::move(finalAction)] {
                           // A session end is remembered already.
                           requestQuit(false, attempt + 1, finalAction);
                       });
}

class CloseToQuit final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close || isTerminating()) return false;
        event->ignore();
        // Out of the close handler: the quit may ask a question in a loop of its own.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { quitCommand(); });
        (void)watched;
        return true;
    }
};

} // namespace

bool& quitForSessionEnd() {
    static bool sessionEnd = false;
    return sessionEnd;
}

void endApplication() {
    const QPointer<AppModel> model = AppLinks::delegateModel();
    // A run that did not stop within the grace may still write: nothing may be destroyed under it.
    if (model && model->isRunning()) endProcessNow(model->defaults());
    QCoreApplication::quit();
}

std::function<void()>& terminateNowAction() {
    static std::function<void()> action = endApplication;
    return action;
}

bool isTerminating() { return terminating; }

void resetQuitCoordinator() {
    quitForSessionEnd() = false;
    terminating = false;
    terminateNowAction() = endApplication;
}

void requestQuit(bool sessionEnd, int attempt, QuitAction finalAction) {
    if (!finalAction) finalAction = terminateApp;
    if (sessionEnd) quitForSessionEnd() = true;
    QPointer<AppModel> model = AppLinks::quitModel();
    if (model) model->dismissSheets();
    closeAttachedSheets();
    const bool mayRetry = attempt < quitAttemptLimit;
    if (windowsWithSheets() > 0) {
        if (mayRetry) retryQuitLater(attempt, std::move(finalAction));
        else finalAction();
        return;
    }
    if (!model) {
        finalAction();
        return;
    }
    if (model->isPresentingSheet() && mayRetry) {
        retryQuitLater(attempt, std::move(finalAction));
        return;
    }
    finalAction();
}

void quitCommand() { requestQuit(false, 0); }

void closeAttachedSheets() {
    // One pass: a sheet that does not go away now is looked at again by the next retry.
    for (QWidget* window : mainWindows())
        for (QDialog* sheet : sheetsOf(window)) {
            QPointer<QDialog> guarded(sheet);
            sheet->reject();
            if (guarded) guarded->hide();
        }
}

int windowsWithSheets() {
    int count = 0;
    for (QWidget* window : mainWindows())
        if (!sheetsOf(window).isEmpty()) ++count;
    return count;
}

AppModel::TerminationReply applicationShouldTerminate() {
    QPointer<AppModel> model = AppLinks::delegateModel();
    if (!model) return AppModel::TerminationReply::now;
    return model->shouldTerminate(quitForSessionEnd());
}

void terminateApp() {
    if (terminating) return;
    if (applicationShouldTerminate() == AppModel::TerminationReply::now) finishTermination();
}

void finishTermination() {
    if (terminating) return;
    terminating = true;
    terminateNowAction()();
}

void routeCloseToQuit(QWidget& mainWindow) { mainWindow.installEventFilter(new CloseToQuit(&mainWindow)); }

} // namespace Corvalen
