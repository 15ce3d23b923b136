/*
 * Builds the Split options panel: a mode radio group and every per-mode row, all added once in a
 * fixed order to one content widget inside a panel box. User actions go straight to the model, the
 * mode through updateSplit and each field through its bindSetting binding. The model's changed
 * signal for the split field then calls render, which reads the mode back, shows that choice and
 * toggles which rows are visible. The panel keeps no state of its own besides its widget pointers,
 * so what it shows always follows the model.
 */
#include "interface/panels/SplitPanel.h"

#include "interface/panels/PanelBindings.h"
#include "interface/panels/PanelControls.h"

#include <QtWidgets/QVBoxLayout>

namespace Corvalen::Panels {

// The two row-based modes share one widget per field, so each identifier exists once; the
// section a mode shows is the set of these rows that are visible in it.
SplitPanel::SplitPanel(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* content = new QWidget(this);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);

    // The "Split" label is not shown (labelVisible is false); the accessible name "Split mode"
    // names the group instead.
    mode_ =
        new RadioGroup(QStringLiteral("opt.split.mode"), QStringLiteral("Split"), false, QStringLiteral("Split mode"),
                       {QStringLiteral("One file per sheet"), QStringLiteral("One file per value in a column"),
                        QStringLiteral("A new file every N rows")},
                       content);
    rows->addWidget(mode_);
    rows->addWidget(divider(content));

    perSheetHint_ = hint(QStringLiteral("Every sheet of every workbook becomes its own .xlsx file named \"workbook - "
                                        "sheet\". Formulas that point at other sheets become their values."),
                         content);
    sheet_ = sheetPopUp(
        model, [&model] { return model.allSheetNames(); }, bindSetting(model, &SplitSettings::sheet),
        QStringLiteral("First visible sheet of each file"), QStringLiteral("split.sheet"), content);
    column_ = columnPopUp(model, bindSetting(model, &SplitSettings::column), QStringLiteral("split.column"), content);
    rows_ = numberField(model, QStringLiteral("Rows per file"), bindSetting(model, &SplitSettings::rowsPerFile), 1,
                        1'000'000, QStringLiteral("split.rows"), content);
    headerRows_ =
        numberField(model, QStringLiteral("Header rows to repeat"), bindSetting(model, &SplitSettings::headerRows), 0,
                    100, QStringLiteral("split.headerRows"), content);
    maxGroups_ =
        numberField(model, QStringLiteral("Most files to create"), bindSetting(model, &SplitSettings::maxGroups), 1,
                    5000, QStringLiteral("split.maxGroups"), content);
    valueHint_ = hint(QStringLiteral("Rows with the same value (ignoring case and extra spaces) go to the same file. "
                                     "Blank cells go to \"(blank)\"."),
                      content);
    closingHint_ = hint(QStringLiteral("Tables become plain ranges in the split files, and drawings and comments of "
                                       "rows that move elsewhere are dropped. Each is listed in the result."),
                        content);
    // Every row exists in the layout whatever the mode; render decides which of them are visible.
    for (QWidget* row : {perSheetHint_, sheet_, column_, rows_, headerRows_, maxGroups_, valueHint_, closingHint_})
        rows->addWidget(row);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panelBox(QStringLiteral("Options"), content, this));

    // The radio index is used directly as a position in allSplitModes, and render hands int(mode)
    // back to showChoice. The choices must therefore stay in the same order as allSplitModes and
    // the SplitMode values.
    connect(mode_, &RadioGroup::chosen, this, [this](int index) {
        model_.updateSplit([&](SplitSettings& s) { s.mode = allSplitModes[std::size_t(index)]; });
    });
    // Changes to any other field leave the panel as it is.
    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::split) render();
    });
    // The first render makes the widgets match the model before any change arrives.
    render();
}

// For bySheet only the per-sheet hint shows. For byColumn it shows sheet, column, header rows,
// most files and both hints. For everyRows it shows sheet, rows per file, header rows, most files
// and the closing hint.
void SplitPanel::render() {
    const SplitMode mode = model_.split().mode;
    // showChoice returns early or blocks the group's signals, so rendering does not emit chosen
    // and loop back into the model.
    mode_->showChoice(int(mode));
    const bool byColumn = mode == SplitMode::byColumn;
    const bool byRows = mode == SplitMode::everyRows;
    perSheetHint_->setVisible(mode == SplitMode::bySheet);
    sheet_->setVisible(byColumn || byRows);
    column_->setVisible(byColumn);
    rows_->setVisible(byRows);
    headerRows_->setVisible(byColumn || byRows);
    maxGroups_->setVisible(byColumn || byRows);
    valueHint_->setVisible(byColumn);
    closingHint_->setVisible(byColumn || byRows);
}

} // namespace Corvalen::Panels
