#pragma once
// The question asked when the user quits while a run is going.
class QMessageBox;
class QWidget;

namespace Corvalen {

// The alert, not yet shown: "Keep Running" is its default (Return) button.
QMessageBox* makeStopAndQuitAlert(QWidget* parent);
// Shows it modally; true only when the user chose "Stop and Quit".
bool confirmStopAndQuit(QWidget* parent);

} // namespace Corvalen
