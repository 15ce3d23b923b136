/*
 * Wraps the shared controls so that each one gets a model observer saying when it renders again.
 * observed gives a binding that has no observer one for every change of the model. Sheet lists
 * follow the files, inspections, selection and convert fields, and column lists follow the columns
 * field. The file also builds the panel box and turns the model's sheet lists into filter groups.
 */
#include "interface/panels/PanelBindings.h"

#include "interface/controls/ColumnPicker.h"
#include "interface/controls/Disclosure.h"
#include "interface/controls/Hint.h"
#include "interface/controls/NumberField.h"
#include "interface/controls/Panel.h"
#include "interface/controls/PopUps.h"

#include <QtWidgets/QLayout>

namespace Corvalen::Panels {

namespace {

// An empty list of fields gives the behaviour the header describes: a binding without an observer
// renders again on every change of the model.
template <class T> Bound<T> observed(AppModel& model, Bound<T> value) {
    if (!value.observe) value.observe = modelObserver(model, {});
    return value;
}

// The sheet lists follow the files, their inspections and which files the tool can use.
template <class T> Feed<T> sheetsFeed(AppModel& model, std::function<T()> read) {
    using F = AppModel::Field;
    // The reader is moved into the feed and called again whenever any of these four fields
    // changes.
    return {std::move(read), modelObserver(model, {F::files, F::inspections, F::selection, F::convert})};
}

} // namespace

Check* check(AppModel& model, const QString& title, Bound<bool> value, const QString& id, QWidget* parent) {
    return new Check(title, observed(model, std::move(value)), id, parent);
}

QWidget* numberField(AppModel& model, const QString& title, Bound<std::int64_t> value, std::int64_t lowest,
                     std::int64_t highest, const QString& id, QWidget* parent) {
    return new NumberField(title, observed(model, std::move(value)), NumberRange{lowest, highest}, id, parent);
}

QWidget* sheetPopUp(AppModel& model, std::function<std::vector<std::string>()> names,
                    Bound<std::optional<std::string>> selection, const QString& firstLabel, const QString& id,
                    QWidget* parent) {
    return new SheetPopUp(sheetsFeed(model, std::move(names)), observed(model, std::move(selection)), firstLabel, id,
                          parent);
}

QWidget* columnPopUp(AppModel& model, Bound<std::int64_t> selection, const QString& id, QWidget* parent) {
    // The reader captures the model by reference and rereads model.columns() after each change of
    // the columns field, so the model must outlive the control.
    return new ColumnPopUp(modelFeed(model, {AppModel::Field::columns}, [&model] { return model.columns(); }),
                           observed(model, std::move(selection)), id, parent);
}

QWidget* columnPicker(AppModel& model, Bound<std::set<std::int64_t>> selection, const QString& id, int maxHeight,
                      QWidget* parent) {
    return new ColumnPicker(modelFeed(model, {AppModel::Field::columns}, [&model] { return model.columns(); }),
                            observed(model, std::move(selection)), id, maxHeight, parent);
}

QWidget* sheetFilter(AppModel& model, std::function<std::vector<FilterGroup>()> groups,
                     Bound<std::set<std::string>> excluded, bool perFile, int maxHeight, QWidget* parent) {
    return new SheetFilter(sheetsFeed(model, std::move(groups)), observed(model, std::move(excluded)), perFile,
                           maxHeight, parent);
}

// The disclosure gets a factory that owns copies of groups and excluded, so it can build a sheet
// filter each time one is needed. It captures the model by reference, which has to outlive the
// disclosure. The filter is created without a parent and with a maximum height of 130.
QWidget* sheetChooser(AppModel& model, const QString& label, const QString& id,
                      std::function<std::vector<FilterGroup>()> groups, Bound<std::set<std::string>> excluded,
                      bool perFile, QWidget* parent) {
    return new Disclosure(
        label, id,
        [&model, groups = std::move(groups), excluded = std::move(excluded), perFile] {
            return sheetFilter(model, groups, excluded, perFile, 130, nullptr);
        },
        parent);
}

QWidget* hint(const QString& text, QWidget* parent) { return new Hint(text, parent); }

// Sets the content layout's margins to 0 and its spacing to 8, whatever the panel set before;
// content without a layout is added as it is.
QWidget* panelBox(const QString& title, QWidget* content, QWidget* parent) {
    auto* panel = new Panel(title, QString(), parent);
    if (auto* rows = content->layout()) {
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
    }
    panel->add(content);
    return panel;
}

// One FilterGroup per entry of model.sheetGroups(), in the same order, holding that group's file
// and its sheets.
std::vector<FilterGroup> perFileGroups(const AppModel& model) {
    std::vector<FilterGroup> groups;
    for (auto& group : model.sheetGroups())
        groups.push_back({std::move(group.file), std::move(group.sheets)});
    return groups;
}

// A single group with no file name that holds every sheet name from model.allSheetNames().
std::vector<FilterGroup> allSheetsGroup(const AppModel& model) {
    return {FilterGroup{std::string(), model.allSheetNames()}};
}

} // namespace Corvalen::Panels
