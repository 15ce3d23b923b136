#pragma once
// The shared controls as the panels use them: each is bound both ways to one value of the model,
// renders it whenever the model changes and writes it only when the user changes the control.
#include "interface/controls/Bound.h"
#include "interface/controls/Check.h"
#include "interface/controls/SheetFilter.h"
#include "model/AppModel.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QWidget;

namespace Corvalen::Panels {

// A binding without an observer renders again on every change of the model.
Check* check(AppModel& model, const QString& title, Bound<bool> value, const QString& id, QWidget* parent);
QWidget* numberField(AppModel& model, const QString& title, Bound<std::int64_t> value, std::int64_t lowest,
                     std::int64_t highest, const QString& id, QWidget* parent);
QWidget* sheetPopUp(AppModel& model, std::function<std::vector<std::string>()> names,
                    Bound<std::optional<std::string>> selection, const QString& firstLabel, const QString& id,
                    QWidget* parent);
QWidget* columnPopUp(AppModel& model, Bound<std::int64_t> selection, const QString& id, QWidget* parent);
QWidget* columnPicker(AppModel& model, Bound<std::set<std::int64_t>> selection, const QString& id, int maxHeight,
                      QWidget* parent);
QWidget* sheetFilter(AppModel& model, std::function<std::vector<FilterGroup>()> groups,
                     Bound<std::set<std::string>> excluded, bool perFile, int maxHeight, QWidget* parent);
// A collapsed disclosure group labelled `label` (identifier `id`) that holds a sheet filter while open.
QWidget* sheetChooser(AppModel& model, const QString& label, const QString& id,
                      std::function<std::vector<FilterGroup>()> groups, Bound<std::set<std::string>> excluded,
                      bool perFile, QWidget* parent);
QWidget* hint(const QString& text, QWidget* parent);
// The panel box: `title` over the rows of `content`.
QWidget* panelBox(const QString& title, QWidget* content, QWidget* parent);

// One group per usable workbook with its worksheets, for choosers keyed per file.
std::vector<FilterGroup> perFileGroups(const AppModel& model);
// The one group of every worksheet name of the usable files, for choosers keyed by bare names.
std::vector<FilterGroup> allSheetsGroup(const AppModel& model);

} // namespace Corvalen::Panels
