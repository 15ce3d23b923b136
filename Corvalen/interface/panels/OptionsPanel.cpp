/*
 * Picks the options panel class for a tool, builds it bound to the model and limits its height to
 * its rows; only the Clean panel also receives a list of date formats.
 */
#include "interface/panels/OptionsPanel.h"

#include "interface/panels/CleanPanel.h"
#include "interface/panels/ComparePanel.h"
#include "interface/panels/ConvertPanel.h"
#include "interface/panels/FindPanel.h"
#include "interface/panels/MergePanel.h"
#include "interface/panels/PanelTexts.h"
#include "interface/panels/SplitPanel.h"

#include <QtWidgets/QWidget>

namespace Corvalen {

namespace {

// Each listed Tool has its own panel class; any other value falls out of the switch and gives
// nullptr.
QWidget* makePanel(AppModel& model, Tool tool, QWidget* parent) {
    switch (tool) {
    case Tool::merge: return new Panels::MergePanel(model, parent);
    case Tool::split: return new Panels::SplitPanel(model, parent);
    case Tool::compare: return new Panels::ComparePanel(model, parent);
    case Tool::clean: return new Panels::CleanPanel(model, Panels::cleanDateFormats(), parent);
    case Tool::findReplace: return new Panels::FindPanel(model, parent);
    case Tool::convert: return new Panels::ConvertPanel(model, parent);
    }
    return nullptr;
}

} // namespace

// Can return nullptr for a tool makePanel does not know, so callers have to check.
QWidget* optionsPanel(AppModel& model, Tool tool, QWidget* parent) {
    QWidget* panel = makePanel(model, tool, parent);
    // As tall as its rows: a taller place spreads no gaps between them.
    if (panel) panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return panel;
}

} // namespace Corvalen
