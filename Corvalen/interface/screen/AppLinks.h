#pragma once
// The process-wide links between the one model and the code the system calls outside the windows
// (the opened-files handler and the quit path). They live on the main thread only; the model
// references never keep the model alive.
#include "model/AppModel.h"

#include <QtCore/QPointer>

#include <filesystem>
#include <functional>
#include <vector>

namespace Corvalen::AppLinks {

using URLHandler = std::function<void(std::vector<std::filesystem::path>)>;

// Read by the quit reply of the application (empty until the main window is first shown).
QPointer<AppModel>& delegateModel();
// Read by the quit request and the Quit command.
QPointer<AppModel>& quitModel();
// Takes the files the system hands over once the model is connected; none before.
URLHandler& openURLHandler();
// Files handed over before the handler was installed, in the order received.
std::vector<std::filesystem::path>& pendingOpenURLs();

// Files handed over by the system: to the handler when there is one, else queued.
void deliverOpenedURLs(std::vector<std::filesystem::path> urls);
// With a handler and queued files: empties the queue first, then hands the whole list over once.
void drainPendingURLs();

// Connects the model: both model links, the handler (adding files with the saved folder
// settings), then the queued files. Running it again sets the same values and drains nothing.
void connectModel(AppModel& model);

// Back to the state at process start (for tests).
void reset();

} // namespace Corvalen::AppLinks
