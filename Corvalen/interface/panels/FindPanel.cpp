/*
 * Builds the Find and Replace options panel and keeps it in step with the model's find settings.
 * The constructor lays out the two text fields, two rows of toggles, the names option with its
 * indented hint, the warning and hint lines and a sheet chooser, all inside one panel box. Typing
 * in either text field writes through AppModel::updateFind, while the checks and the sheet chooser
 * write through their own bindings. Each change of the model's find field calls render, which
 * pushes the settings back into the widgets and decides which hints and messages are visible.
 */
#include "interface/panels/FindPanel.h"

#include "interface/controls/FlowRow.h"
#include "interface/panels/PanelBindings.h"
#include "interface/panels/PanelControls.h"
#include "interface/panels/PanelTexts.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen::Panels {

namespace {

// Shown under the names option while changeNames is on; render switches between this and
// namesKept.
const QString namesChanged = QStringLiteral(
    "Names in formulas will be changed too. Check the formulas afterwards: a renamed sheet or table must exist.");
const QString namesKept = QStringLiteral("Sheet names (before !), table names (before [) and defined names are left as "
                                         "they are so the formulas keep working.");

} // namespace

FindPanel::FindPanel(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* content = new QWidget(this);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);

    find_ = new TextField(QStringLiteral("opt.find.find"), QStringLiteral("Find"), QStringLiteral("Find"), content);
    replace_ = new TextField(QStringLiteral("opt.find.replace"), QStringLiteral("Replace with"),
                             QStringLiteral("Replace with"), content);
    rows->addWidget(find_);
    rows->addWidget(replace_);

    // Each tuple is a title, a pointer to a bool member of FindSettings and a control id; each
    // becomes a check bound to that member, and one call adds one FlowRow to rows. The lambda
    // captures by reference, so it may only run while the constructor's locals exist.
    const auto toggleRow =
        [&](std::initializer_list<std::tuple<const char*, bool FindSettings::*, const char*>> toggles) {
            // Goes on in a second line rather than widening the panel.
            auto* row = new FlowRow(18, 6);
            for (const auto& [title, field, id] : toggles)
                row->addWidget(
                    check(model, QString::fromUtf8(title), bindSetting(model, field), QString::fromUtf8(id), content));
            rows->addLayout(row);
        };
    // First row: how the text matches.
    toggleRow({{"Match case", &FindSettings::matchCase, "find.case"},
               {"Match the whole cell only", &FindSettings::wholeCell, "find.whole"},
               {"Regular expression (advanced)", &FindSettings::regex, "find.regex"}});
    // Second row: which cell contents are searched.
    toggleRow({{"Values", &FindSettings::inValues, "find.values"},
               {"Formulas", &FindSettings::inFormulas, "find.formulas"},
               {"Also search numbers", &FindSettings::includeNumbers, "find.numbers"}});

    names_ = check(model, QStringLiteral("Also change sheet, table and defined names in formulas"),
                   bindSetting(model, &FindSettings::changeNames), QStringLiteral("find.names"), content);
    rows->addWidget(names_);
    // Starts null; indented sets it to the layout inside the row it returns, so it has to run
    // before namesRows is used.
    QBoxLayout* namesRows = nullptr;
    namesHintRow_ = indented(namesRows, content);
    // Starts with the text for changeNames off; the render at the end of the constructor sets the
    // right one.
    namesHint_ = new MessageLine(QString(), namesKept, Tone::secondary, QString(), namesHintRow_);
    namesRows->addWidget(namesHint_);
    rows->addWidget(namesHintRow_);

    // Visible only when Find has text and Replace is empty, for example find "a" with replace "".
    emptyReplace_ = new MessageLine(QStringLiteral("opt.find.emptyReplace"),
                                    QStringLiteral("Replace with is empty, so every match will be deleted."),
                                    Tone::orange, QStringLiteral("exclamationmark.triangle.fill"), content);
    // Visible only when both fields are empty, so at most one of this and the warning above shows.
    replaceHint_ = hint(QStringLiteral("Leave Replace with empty to delete the found text."), content);
    formulaHint_ = hint(QStringLiteral("Changing a formula removes its saved result; Excel recalculates when the file "
                                       "opens. Text in quotes inside a formula is never changed, and a result that "
                                       "would not be a valid formula is left out and listed."),
                        content);
    // Starts empty; render fills and shows it from findProblem.
    problem_ = new MessageLine(QStringLiteral("opt.find.problem"), QString(), Tone::red, QString(), content);
    rows->addWidget(emptyReplace_);
    rows->addWidget(replaceHint_);
    rows->addWidget(formulaHint_);
    rows->addWidget(problem_);

    // allSheetsGroup gives one group of bare sheet names and perFile is false, so excluded sheets
    // are keyed by name across every file.
    rows->addWidget(sheetChooser(
        model, QStringLiteral("Choose which sheets to search"), QStringLiteral("opt.find.sheetPicker"),
        [&model] { return allSheetsGroup(model); }, bindSetting(model, &FindSettings::excludedSheets), false, content));
    rows->addWidget(hint(QStringLiteral("Only files with matches are written. Files without matches are listed in the "
                                        "result and not copied."),
                         content));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panelBox(QStringLiteral("Find and replace"), content, this));

    // The field text is converted to std::string and written into the model, whose change then
    // comes back through render.
    connect(find_, &TextField::edited, this,
            [this](const QString& text) { model_.updateFind([&](FindSettings& s) { s.find = text.toStdString(); }); });
    connect(replace_, &TextField::edited, this, [this](const QString& text) {
        model_.updateFind([&](FindSettings& s) { s.replace = text.toStdString(); });
    });
    // Only changes of the find settings redraw this panel; changes to other fields of the model
    // are ignored.
    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::find) render();
    });
    // Fills the widgets from the settings the model already holds.
    render();
}

void FindPanel::render() {
    const FindSettings& s = model_.find();
    find_->showText(QString::fromStdString(s.find));
    replace_->showText(QString::fromStdString(s.replace));
    // The hint about $1 groups appears only in regex mode.
    replace_->setPlaceholder(s.regex ? QStringLiteral("Replace with (use $1 for groups)")
                                     : QStringLiteral("Replace with"));
    // The names option and its hint are only visible while formulas are searched; changeNames
    // itself keeps its value when hidden.
    names_->setVisible(s.inFormulas);
    namesHintRow_->setVisible(s.inFormulas);
    namesHint_->setText(s.changeNames ? namesChanged : namesKept);
    emptyReplace_->setVisible(s.replace.empty() && !s.find.empty());
    replaceHint_->setVisible(s.replace.empty() && s.find.empty());
    formulaHint_->setVisible(s.inFormulas);
    // findProblem yields an optional message: with none the line is hidden and its text cleared to
    // an empty string.
    const auto problem = findProblem(s);
    problem_->setVisible(problem.has_value());
    problem_->setText(QString::fromStdString(problem.value_or(std::string())));
}

} // namespace Corvalen::Panels
