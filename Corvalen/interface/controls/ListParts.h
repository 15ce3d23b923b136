#pragma once
// Pieces shared by the sheet filter and the column picker: their header row and their scrolling
// list capped at a height.
#include <QtCore/QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

namespace Corvalen {

class Stack;

// A plain-text label in the secondary colour.
QLabel* secondaryLabel(const QString& identifier, QWidget* parent);
// A push button whose title is shown as written.
QPushButton* listButton(const QString& title, const QString& identifier, QWidget* parent);
// A vertical scroll area with its indicators, no horizontal scrolling.
QScrollArea* cappedList(const QString& identifier, QWidget* parent);
// Puts the stack into the list and makes the list as high as the stack, at most `maxHeight`.
void fitList(QScrollArea* list, Stack* stack, int maxHeight);

} // namespace Corvalen
