/*
 * Builds the Clean options panel: one check per cleaning step bound straight to a CleanSettings
 * flag, with indented groups of further settings under numbers, dates and duplicates. The three
 * pickers write to the model through their chosen handlers. render runs at the end of the
 * constructor and on every clean change; it moves the pickers to the stored values and hides each
 * group whose step is off.
 */
#include "interface/panels/CleanPanel.h"

#include "interface/panels/PanelBindings.h"
#include "interface/panels/PanelControls.h"
#include "interface/panels/PanelTexts.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace Corvalen::Panels {

CleanPanel::CleanPanel(AppModel& model, std::vector<std::string> dateFormats, QWidget* parent)
    : QWidget(parent), model_(model), dateFormats_(std::move(dateFormats)) {
    auto* content = new QWidget(this);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    // Each check is bound to one bool member of CleanSettings, passed as a member pointer, and
    // carries its own identifier.
    const auto addCheck = [&](QBoxLayout* into, QWidget* parent, const char* title, bool CleanSettings::*field,
                              const char* id) {
        into->addWidget(
            check(model, QString::fromUtf8(title), bindSetting(model, field), QString::fromUtf8(id), parent));
    };

    addCheck(rows, content, "Trim spaces at the start and end of text", &CleanSettings::trim, "clean.trim");
    addCheck(rows, content, "Replace repeated and non-breaking spaces with one normal space", &CleanSettings::collapse,
             "clean.collapse");
    addCheck(rows, content, "Turn text that looks like numbers into numbers", &CleanSettings::textNumbers,
             "clean.numbers");
    QBoxLayout* numbers = nullptr;
    // indented fills numbers with the layout of the widget it returns; the group's controls go
    // into that layout with the group widget as their parent.
    numberRows_ = indented(numbers, content);
    decimal_ = new Picker(QStringLiteral("opt.clean.decimal"), QStringLiteral("Decimal mark"),
                          QStringLiteral("Decimal mark"), numberRows_);
    // The handler maps the chosen index through allCleanDecimalMarks, and render shows
    // int(decimalMark) as the index, so entry i stands for the mark whose value is i.
    decimal_->setEntries(
        {QStringLiteral("Detect"), QStringLiteral("Dot (1,234.50)"), QStringLiteral("Comma (1.234,50)")});
    numbers->addWidget(decimal_);
    numbers->addWidget(
        hint(QStringLiteral("Codes with leading zeros stay text. So do codes of 12 or more digits of the "
                            "same length (barcodes, account numbers), unless the column looks like "
                            "amounts."),
             numberRows_));
    addCheck(numbers, numberRows_, "Read long digit strings as numbers (amounts in IDR, VND, cents)",
             &CleanSettings::longDigits, "clean.longDigits");
    rows->addWidget(numberRows_);

    addCheck(rows, content, "Standardise dates", &CleanSettings::dates, "clean.dates");
    QBoxLayout* dates = nullptr;
    dateRows_ = indented(dates, content);
    dateFormat_ = new Picker(QStringLiteral("opt.clean.dateFormat"), QStringLiteral("Date format"),
                             QStringLiteral("Date format"), dateRows_);
    QStringList formatLabels;
    // Labels follow the order of dateFormats_, so a chosen index maps back to the same format
    // string.
    for (const auto& format : dateFormats_)
        formatLabels << QString::fromStdString(dateFormatLabel(format));
    dateFormat_->setEntries(formatLabels);
    dateOrder_ = new Picker(QStringLiteral("opt.clean.dateOrder"), QStringLiteral("Order of day and month"),
                            QStringLiteral("Order of day and month"), dateRows_);
    // As with the decimal mark, the handler indexes allCleanDateOrders and render shows
    // int(dateOrder), so entry i stands for the order whose value is i.
    dateOrder_->setEntries(
        {QStringLiteral("Detect per column"), QStringLiteral("Day first"), QStringLiteral("Month first")});
    dates->addWidget(dateFormat_);
    dates->addWidget(dateOrder_);
    rows->addWidget(dateRows_);

    addCheck(rows, content, "Unmerge cells and fill the value down", &CleanSettings::unmerge, "clean.unmerge");
    addCheck(rows, content, "Remove duplicate rows", &CleanSettings::duplicates, "clean.duplicates");
    QBoxLayout* duplicates = nullptr;
    duplicateRows_ = indented(duplicates, content, 4);
    auto* explanation = new QLabel(duplicateRows_);
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    explanation->setText(
        QStringLiteral("Rows count as duplicates when these columns match (none ticked: every column)."));
    duplicates->addWidget(explanation);
    // The ticked columns are stored in duplicateColumns.
    duplicates->addWidget(columnPicker(model, bindSetting(model, &CleanSettings::duplicateColumns),
                                       QStringLiteral("clean.dupColumns"), 110, duplicateRows_));
    addCheck(duplicates, duplicateRows_, "Match upper and lower case exactly", &CleanSettings::caseSensitive,
             "clean.dupCase");
    duplicates->addWidget(hint(QStringLiteral("The first of each group is kept. Columns come from the first file's "
                                              "first sheet."),
                               duplicateRows_));
    rows->addWidget(duplicateRows_);

    addCheck(rows, content, "Remove empty rows", &CleanSettings::emptyRows, "clean.emptyRows");
    addCheck(rows, content, "Remove empty columns", &CleanSettings::emptyColumns, "clean.emptyColumns");
    rows->addWidget(divider(content));
    rows->addWidget(numberField(model, QStringLiteral("Header rows to leave alone"),
                                bindSetting(model, &CleanSettings::headerRows), 0, 100,
                                QStringLiteral("clean.headerRows"), content));
    // The lambda captures the model by reference, so each call reads the model's current sheets;
    // the choices are stored in excludedSheets.
    rows->addWidget(sheetChooser(
        model, QStringLiteral("Choose which sheets to clean"), QStringLiteral("opt.clean.sheetPicker"),
        [&model] { return allSheetsGroup(model); }, bindSetting(model, &CleanSettings::excludedSheets), false,
        content));
    rows->addWidget(hint(QStringLiteral("Files keep their format, macros and everything Corvalen does not touch. In a "
                                        "workbook with pivot tables, no rows or columns are removed."),
                         content));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panelBox(QStringLiteral("What to clean"), content, this));

    // An index outside allCleanDecimalMarks, such as a negative one, writes nothing.
    connect(decimal_, &Picker::chosen, this, [this](int index) {
        if (index < 0 || std::size_t(index) >= allCleanDecimalMarks.size()) return;
        model_.updateClean([&](CleanSettings& s) { s.decimalMark = allCleanDecimalMarks[std::size_t(index)]; });
    });
    connect(dateFormat_, &Picker::chosen, this, [this](int index) {
        if (index < 0 || std::size_t(index) >= dateFormats_.size()) return;
        // The stored value is the format string itself, not its label.
        model_.updateClean([&](CleanSettings& s) { s.dateFormat = dateFormats_[std::size_t(index)]; });
    });
    connect(dateOrder_, &Picker::chosen, this, [this](int index) {
        if (index < 0 || std::size_t(index) >= allCleanDateOrders.size()) return;
        model_.updateClean([&](CleanSettings& s) { s.dateOrder = allCleanDateOrders[std::size_t(index)]; });
    });
    // Only changes to the clean settings redraw this panel.
    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::clean) render();
    });
    // The first render sets visibility and picker positions from the current settings.
    render();
}

void CleanPanel::render() {
    const CleanSettings& s = model_.clean();
    // Each indented group is shown only while its step's check is on.
    numberRows_->setVisible(s.textNumbers);
    dateRows_->setVisible(s.dates);
    duplicateRows_->setVisible(s.duplicates);
    decimal_->showIndex(int(s.decimalMark));
    const auto format = std::find(dateFormats_.begin(), dateFormats_.end(), s.dateFormat);
    // A stored format missing from dateFormats_ gives -1.
    dateFormat_->showIndex(format == dateFormats_.end() ? -1 : int(format - dateFormats_.begin()));
    dateOrder_->showIndex(int(s.dateOrder));
}

} // namespace Corvalen::Panels
