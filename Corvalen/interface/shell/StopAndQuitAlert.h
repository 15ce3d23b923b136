#pragma once
// The question asked when the user quits while a run is going.
class QMessageBox;
class QWidget;

namespace Corvalen {

class AppModel;

// The alert, not yet shown: "Keep Running" is its default (Return) button.
QMessageBox* makeStopAndQuitAlert(QWidget* parent);
// Shows it modally; true when the user chose "Stop and Quit", or when the model's run ended while
// the question was up (it then closes itself).
bool confirmStopAndQuit(QWidget* parent, const AppModel* model);

} // namespace Corvalen
