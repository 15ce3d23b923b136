/*
 * Builds the Compare options panel and keeps it in step with the model. Controls write through
 * updateCompare, and modelChanged redraws on changes to the compare settings, files, inspections,
 * selection or columns. When the pairing switches to one sheet from each workbook, pairingChanged
 * stores each workbook's first sheet. render then fills the two sheet pickers from the compared
 * pair and stores the first sheet shown on any side that still has none. namesA_ and namesB_ hold
 * the names last listed, which the pickers' handlers index into.
 */
#include "interface/panels/ComparePanel.h"

#include "interface/panels/PanelBindings.h"
#include "interface/panels/PanelControls.h"
#include "interface/panels/PanelTexts.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace Corvalen::Panels {

namespace {

// Converts each name to a QString, keeping the order, for use as picker entries.
QStringList texts(const std::vector<std::string>& names) {
    QStringList list;
    for (const auto& name : names)
        list << QString::fromStdString(name);
    return list;
}

} // namespace

ComparePanel::ComparePanel(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), sameNames_(model.compare().sameNames) {
    auto* content = new QWidget(this);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);

    // Entry 0 is same names and entry 1 is one sheet each; the handler and render both rely on
    // that order.
    pairing_ = new RadioGroup(QStringLiteral("opt.compare.pairing"), QStringLiteral("Sheets"), false,
                              QStringLiteral("Which sheets"),
                              {QStringLiteral("Compare sheets that have the same name"),
                               QStringLiteral("Compare one sheet from each workbook")},
                              content);
    sheetA_ = new Picker(QStringLiteral("opt.compare.sheetA"), QStringLiteral("Sheet in workbook A"),
                         QStringLiteral("Sheet in the first workbook"), content);
    sheetB_ = new Picker(QStringLiteral("opt.compare.sheetB"), QStringLiteral("Sheet in workbook B"),
                         QStringLiteral("Sheet in the second workbook"), content);
    rows->addWidget(pairing_);
    rows->addWidget(sheetA_);
    rows->addWidget(sheetB_);
    rows->addWidget(divider(content));

    rows->addWidget(heading(QStringLiteral("Match rows by"), content));
    rows->addWidget(hint(QStringLiteral("Tick a column that is unique per row, such as an ID. With none ticked, rows "
                                        "are compared by position, so one inserted row makes every row below it show "
                                        "as changed."),
                         content));
    keyPrompt_ = new MessageLine(QStringLiteral("opt.compare.keyPrompt"),
                                 QStringLiteral("Your files have headers: tick a key column below for a reliable "
                                                "comparison."),
                                 Tone::orange, QStringLiteral("key"), content);
    rows->addWidget(keyPrompt_);
    rows->addWidget(
        columnPicker(model, bindSetting(model, &CompareSettings::keys), QStringLiteral("compare.keys"), 130, content));
    rows->addWidget(numberField(model, QStringLiteral("Header rows (rows at the top with column names)"),
                                bindSetting(model, &CompareSettings::headerRows), 0, 100,
                                QStringLiteral("compare.headerRows"), content));
    rows->addWidget(divider(content));

    rows->addWidget(heading(QStringLiteral("What to compare"), content));
    rows->addWidget(check(model, QStringLiteral("Also compare formulas, not only results"),
                          bindSetting(model, &CompareSettings::compareFormulas), QStringLiteral("compare.formulas"),
                          content));
    rows->addWidget(check(model, QStringLiteral("Ignore upper and lower case"),
                          bindSetting(model, &CompareSettings::ignoreCase), QStringLiteral("compare.case"), content));
    rows->addWidget(check(model, QStringLiteral("Ignore extra spaces"),
                          bindSetting(model, &CompareSettings::ignoreWhitespace), QStringLiteral("compare.spaces"),
                          content));
    auto* toleranceRow = new QHBoxLayout;
    auto* toleranceLabel = new QLabel(content);
    toleranceLabel->setTextFormat(Qt::PlainText);
    toleranceLabel->setText(QStringLiteral("Numbers may differ by up to"));
    // The tolerance is stored exactly as typed, valid or not; render shows the red line below
    // while toleranceIsValid rejects it.
    tolerance_ = new TextField(QStringLiteral("opt.compare.tolerance"), QStringLiteral("0"),
                               QStringLiteral("Number tolerance"), content);
    tolerance_->setFixedWidth(80);
    toleranceLabel->setBuddy(tolerance_->lineEdit());
    toleranceRow->addWidget(toleranceLabel);
    toleranceRow->addWidget(tolerance_);
    toleranceRow->addStretch(1);
    rows->addLayout(toleranceRow);
    toleranceProblem_ =
        new MessageLine(QString(), QStringLiteral("Enter a number of 0 or more."), Tone::red, QString(), content);
    rows->addWidget(toleranceProblem_);
    outputName_ = new TextField(QStringLiteral("opt.compare.name"), QStringLiteral("Output file name"),
                                QStringLiteral("Output file name"), content);
    rows->addWidget(outputName_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panelBox(QStringLiteral("Options"), content, this));

    connect(pairing_, &RadioGroup::chosen, this,
            [this](int index) { model_.updateCompare([&](CompareSettings& s) { s.sameNames = index == 0; }); });
    connect(sheetA_, &Picker::chosen, this, [this](int index) {
        // The index is into the names render listed last; an index past them writes nothing.
        if (index < 0 || std::size_t(index) >= namesA_.size()) return;
        model_.updateCompare([&](CompareSettings& s) { s.sheetA = namesA_[std::size_t(index)]; });
    });
    connect(sheetB_, &Picker::chosen, this, [this](int index) {
        if (index < 0 || std::size_t(index) >= namesB_.size()) return;
        model_.updateCompare([&](CompareSettings& s) { s.sheetB = namesB_[std::size_t(index)]; });
    });
    connect(tolerance_, &TextField::edited, this, [this](const QString& text) {
        model_.updateCompare([&](CompareSettings& s) { s.tolerance = text.toStdString(); });
    });
    connect(outputName_, &TextField::edited, this, [this](const QString& text) {
        model_.updateCompare([&](CompareSettings& s) { s.outputName = text.toStdString(); });
    });
    connect(&model_, &AppModel::changed, this, &ComparePanel::modelChanged);
    render();
}

void ComparePanel::modelChanged(AppModel::Field field) {
    using F = AppModel::Field;
    // Any other field leaves the panel as it is.
    if (field != F::compare && field != F::files && field != F::inspections && field != F::selection &&
        field != F::columns)
        return;
    // sameNames_ is updated before pairingChanged runs, so a model change raised from inside it
    // finds no switch and does not run it again.
    if (model_.compare().sameNames != sameNames_) {
        sameNames_ = model_.compare().sameNames;
        // Switching back to same names keeps whatever sheets are stored.
        if (!sameNames_) pairingChanged();
    }
    render();
}

// Choosing one sheet of each workbook starts from the first worksheet of each.
void ComparePanel::pairingChanged() {
    const auto pair = model_.comparePair();
    // Without a pair to compare, nothing is stored.
    if (!pair) return;
    // An empty name list gives no sheet, which clears the stored one.
    const auto first = [](const std::vector<std::string>& names) {
        return names.empty() ? std::nullopt : std::optional<std::string>(names.front());
    };
    const auto sheetA = first(model_.sheetNames(pair->a));
    const auto sheetB = first(model_.sheetNames(pair->b));
    // While the flag is set, render does not store first sheets itself, so a redraw caused by the
    // first update writes nothing between the two updates; the second update runs with the flag
    // clear.
    settingPairing_ = true;
    model_.updateCompare([&](CompareSettings& s) { s.sheetA = sheetA; });
    settingPairing_ = false;
    model_.updateCompare([&](CompareSettings& s) { s.sheetB = sheetB; });
}

void ComparePanel::renderSheetPicker(Picker* picker, const std::vector<std::string>& names,
                                     const std::optional<std::string>& chosen) {
    picker->setEntries(texts(names));
    // Example: with names Jan and Feb, a chosen Feb gives 1, a chosen Mar gives -1, and nothing
    // chosen gives 0, the first sheet.
    int index = -1;
    if (chosen) {
        const auto found = std::find(names.begin(), names.end(), *chosen);
        if (found != names.end()) index = int(found - names.begin());
    } else if (!names.empty()) {
        index = 0;
    }
    picker->showIndex(index);
}

void ComparePanel::render() {
    const CompareSettings& s = model_.compare();
    pairing_->showChoice(s.sameNames ? 0 : 1);
    const auto pair = model_.comparePair();
    // The sheet pickers appear only for one-sheet-each pairing when there is a pair to compare.
    const bool pickers = !s.sameNames && pair.has_value();
    sheetA_->setVisible(pickers);
    sheetB_->setVisible(pickers);
    if (pickers) {
        // The name lists are refreshed only while the pickers are shown, so the handlers index the
        // lists last put in the pickers.
        namesA_ = model_.sheetNames(pair->a);
        namesB_ = model_.sheetNames(pair->b);
        renderSheetPicker(sheetA_, namesA_, s.sheetA);
        renderSheetPicker(sheetB_, namesB_, s.sheetB);
    }
    // The prompt shows when no key column is ticked, columns are known and at least one header row
    // is set.
    keyPrompt_->setVisible(s.keys.empty() && !model_.columns().empty() && s.headerRows >= 1);
    tolerance_->showText(QString::fromStdString(s.tolerance));
    toleranceProblem_->setVisible(!toleranceIsValid(s.tolerance));
    outputName_->showText(QString::fromStdString(s.outputName));

    // The run compares what the pickers show: a picker standing on a workbook's first sheet
    // because nothing is stored stores that sheet.
    if (pickers && !settingPairing_) {
        // Only a side with no stored sheet is filled; a stored sheet missing from the list is left
        // as it is and its picker shows -1.
        const bool fillA = !s.sheetA && !namesA_.empty();
        const bool fillB = !s.sheetB && !namesB_.empty();
        if (fillA || fillB) {
            // The first names are taken before the update, so the edit writes the sheets the
            // pickers show.
            const auto nameA = namesA_.empty() ? std::string() : namesA_.front();
            const auto nameB = namesB_.empty() ? std::string() : namesB_.front();
            // If this update redraws the panel, both sides now have a stored sheet, so the nested
            // render fills nothing and the recursion ends.
            model_.updateCompare([&](CompareSettings& edit) {
                if (fillA) edit.sheetA = nameA;
                if (fillB) edit.sheetB = nameB;
            });
        }
    }
}

} // namespace Corvalen::Panels
