#pragma once
// Every way of quitting ends here: the Quit command, closing the main window, SIGTERM and SIGHUP,
// and the session manager's request at log-out. Open sheets are closed first, retried a few times
// while they go away, then the terminate question is answered from the model, which may ask
// before it stops a run and answer later.
#include "model/AppModel.h"

#include <functional>

class QWidget;

namespace Corvalen {

inline constexpr int quitRetryMilliseconds = 50;
inline constexpr int quitAttemptLimit = 20;

using QuitAction = std::function<void()>;

// True for the rest of the process once a quit for the end of the session was requested.
bool& quitForSessionEnd();

// The quit request; the final action defaults to `terminateApp`.
void requestQuit(bool sessionEnd, int attempt = 0, QuitAction finalAction = {});
// The Quit command and closing the window: an ordinary quit.
void quitCommand();

// One pass over the application's windows, closing each open sheet once.
void closeAttachedSheets();
// How many windows still have a sheet open.
int windowsWithSheets();

// The terminate question, answered from the model; terminate now without one.
AppModel::TerminationReply applicationShouldTerminate();
// Asks the terminate question and ends the application when the answer is now; a later answer
// comes through the model's termination responder (`finishTermination`).
void terminateApp();
// Ends the application: the final answer yes.
void finishTermination();
// True once the application is ending; the main window then closes without asking.
bool isTerminating();
// Ends the application: the event loop quits, or, while a run that did not stop within the grace
// may still write, the settings are written out and the process ends at once.
void endApplication();
// What ending the application does; `endApplication` unless a test puts a recorder here.
std::function<void()>& terminateNowAction();
// Back to the state at process start (for tests).
void resetQuitCoordinator();

// The main window's close button asks for an ordinary quit instead of closing at once.
void routeCloseToQuit(QWidget& mainWindow);

} // namespace Corvalen
