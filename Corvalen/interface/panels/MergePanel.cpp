/*
 * Builds the Merge options panel and keeps it in step with the model's merge settings. The panel
 * holds one section per merge mode, a workbook section for one tab per sheet and a sheet section
 * for stacking rows, and render shows only the section of the current mode. The radio groups and
 * the text fields write through AppModel::updateMerge in the handlers at the end of the
 * constructor, while the checks and the header row field write through their bindSetting bindings.
 * Each change of the model's merge field calls render again.
 */
#include "interface/panels/MergePanel.h"

#include "interface/panels/PanelBindings.h"
#include "interface/panels/PanelControls.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen::Panels {

namespace {

using Naming = MergeWorkbookOptions::Naming;
// Same order as the buttons of the Tab names group: index 0 is sheet, 1 is fileAndSheet and 2 is
// file.
constexpr Naming namings[] = {Naming::sheet, Naming::fileAndSheet, Naming::file};

// Maps a naming back to its button index, for example fileAndSheet to 1; returns -1 for a value
// not in the table.
int namingIndex(Naming naming) {
    for (int i = 0; i < 3; ++i)
        if (namings[i] == naming) return i;
    return -1;
}

} // namespace

MergePanel::MergePanel(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* content = new QWidget(this);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);

    // Two buttons: render shows 0 for the workbook mode and 1 for any other mode, while the chosen
    // handler reads allMergeModes by the same index.
    mode_ = new RadioGroup(
        QStringLiteral("opt.merge.mode"), QStringLiteral("Merge"), false, QStringLiteral("Merge mode"),
        {QStringLiteral("Into one workbook (one tab per sheet)"), QStringLiteral("Into one sheet (stack the rows)")},
        content);
    rows->addWidget(mode_);
    rows->addWidget(divider(content));

    // Filled by section with the layout of the widget it returns, before anything is added to it.
    QBoxLayout* workbook = nullptr;
    workbookSection_ = section(workbook, content);
    naming_ = new RadioGroup(QStringLiteral("opt.merge.naming"), QStringLiteral("Tab names"), true,
                             QStringLiteral("Tab names"),
                             {QStringLiteral("Sheet name (for example Sales)"),
                              QStringLiteral("File name and sheet name (for example Jan - Sales)"),
                              QStringLiteral("File name only, for files that have one sheet")},
                             workbookSection_);
    workbook->addWidget(naming_);
    workbook->addWidget(hint(QStringLiteral("Names longer than 31 characters are shortened, forbidden characters are "
                                            "replaced, and repeated names get (2), (3)."),
                             workbookSection_));
    workbookName_ = new TextField(QStringLiteral("opt.merge.name"), QStringLiteral("Output file name"),
                                  QStringLiteral("Output file name"), workbookSection_);
    workbook->addWidget(workbookName_);
    workbook->addWidget(check(model, QStringLiteral("Include hidden sheets (sheets you can't see in Excel)"),
                              bindSetting(model, &MergeSettings::includeHidden), QStringLiteral("merge.hidden"),
                              workbookSection_));
    rows->addWidget(workbookSection_);

    QBoxLayout* sheet = nullptr;
    sheetSection_ = section(sheet, content);
    sheet->addWidget(check(model, QStringLiteral("Find the header row automatically"),
                           bindSetting(model, &MergeSettings::autoHeader), QStringLiteral("stack.autoHeader"),
                           sheetSection_));
    // Accepts 1 to 1000 and is visible only while the header row is not found automatically.
    headerRow_ = numberField(model, QStringLiteral("Header row"), bindSetting(model, &MergeSettings::headerRow), 1,
                             1000, QStringLiteral("stack.headerRow"), sheetSection_);
    sheet->addWidget(headerRow_);
    sheet->addWidget(hint(QStringLiteral("Columns are matched by header text, ignoring case and extra spaces. Columns "
                                         "that only some files have are kept and listed."),
                          sheetSection_));
    sheet->addWidget(check(model, QStringLiteral("Add a column with the source file name"),
                           bindSetting(model, &MergeSettings::addSourceFile), QStringLiteral("stack.sourceFile"),
                           sheetSection_));
    sheet->addWidget(check(model, QStringLiteral("Add a column with the source sheet name"),
                           bindSetting(model, &MergeSettings::addSourceSheet), QStringLiteral("stack.sourceSheet"),
                           sheetSection_));
    // Kept as a member because render enables it only when a source file or source sheet column is
    // added.
    sourceFirst_ = check(model, QStringLiteral("Put the source columns first"),
                         bindSetting(model, &MergeSettings::sourceColumnsFirst), QStringLiteral("stack.sourceFirst"),
                         sheetSection_);
    sheet->addWidget(sourceFirst_);
    sheet->addWidget(check(model, QStringLiteral("Freeze the header row"),
                           bindSetting(model, &MergeSettings::freezeHeader), QStringLiteral("stack.freeze"),
                           sheetSection_));
    sheet->addWidget(check(model, QStringLiteral("Include hidden sheets (sheets you can't see in Excel)"),
                           bindSetting(model, &MergeSettings::stackIncludeHidden), QStringLiteral("stack.hidden"),
                           sheetSection_));
    // Stretch 1, field 2, field 2, stretch 1: the two name fields get equal widths and are centred
    // with half a field's share of spare width on each side.
    auto* names = new QHBoxLayout;
    stackName_ = new TextField(QStringLiteral("opt.stack.name"), QStringLiteral("Output file name"),
                               QStringLiteral("Output file name"), sheetSection_);
    stackSheetName_ = new TextField(QStringLiteral("opt.stack.sheetName"), QStringLiteral("Sheet name"),
                                    QStringLiteral("Sheet name"), sheetSection_);
    names->addStretch(1);
    names->addWidget(stackName_, 2);
    names->addWidget(stackSheetName_, 2);
    names->addStretch(1);
    sheet->addLayout(names);
    rows->addWidget(sheetSection_);

    // perFileGroups with perFile true, so the excluded set is keyed per file, unlike Find's
    // name-only chooser.
    rows->addWidget(sheetChooser(
        model, QStringLiteral("Choose which sheets to take"), QStringLiteral("opt.merge.sheetPicker"),
        [&model] { return perFileGroups(model); }, bindSetting(model, &MergeSettings::excluded), true, content));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panelBox(QStringLiteral("Options"), content, this));

    // The button index is converted to std::size_t and looked up in allMergeModes.
    connect(mode_, &RadioGroup::chosen, this, [this](int index) {
        model_.updateMerge([&](MergeSettings& s) { s.mode = allMergeModes[std::size_t(index)]; });
    });
    // The button index goes through namings, whose order matches the buttons.
    connect(naming_, &RadioGroup::chosen, this,
            [this](int index) { model_.updateMerge([&](MergeSettings& s) { s.naming = namings[index]; }); });
    connect(workbookName_, &TextField::edited, this, [this](const QString& text) {
        model_.updateMerge([&](MergeSettings& s) { s.workbookName = text.toStdString(); });
    });
    connect(stackName_, &TextField::edited, this, [this](const QString& text) {
        model_.updateMerge([&](MergeSettings& s) { s.stackName = text.toStdString(); });
    });
    connect(stackSheetName_, &TextField::edited, this, [this](const QString& text) {
        model_.updateMerge([&](MergeSettings& s) { s.stackSheetName = text.toStdString(); });
    });
    // Only changes of the merge settings redraw this panel.
    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::merge) render();
    });
    // Fills the widgets from the settings the model already holds.
    render();
}

void MergePanel::render() {
    const MergeSettings& s = model_.merge();
    // Any mode other than workbook shows the second button.
    mode_->showChoice(s.mode == MergeMode::workbook ? 0 : 1);
    workbookSection_->setVisible(s.mode == MergeMode::workbook);
    sheetSection_->setVisible(s.mode == MergeMode::oneSheet);
    naming_->showChoice(namingIndex(s.naming));
    workbookName_->showText(QString::fromStdString(s.workbookName));
    // Hidden while automatic; the stored header row is kept for when automatic is turned off.
    headerRow_->setVisible(!s.autoHeader);
    // A disabled box keeps and shows its value.
    sourceFirst_->setEnabled(s.addSourceFile || s.addSourceSheet);
    stackName_->showText(QString::fromStdString(s.stackName));
    stackSheetName_->showText(QString::fromStdString(s.stackSheetName));
}

} // namespace Corvalen::Panels
