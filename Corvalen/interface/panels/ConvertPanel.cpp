/*
 * Builds the Convert options panel with two sections, one for reading CSV, TSV or text into
 * workbooks and one for writing workbook sheets to CSV, and shows only the section for the stored
 * mode. Each picker's entries follow the order of a value table; its chosen handler maps the index
 * through that table into updateConvert. render runs at the end of the constructor and on each
 * convert change, and maps stored values back with indexOf. The checks and the sheet chooser are
 * bound to ConvertSettings members directly.
 */
#include "interface/panels/ConvertPanel.h"

#include "interface/panels/PanelBindings.h"
#include "interface/panels/PanelControls.h"

#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <array>

namespace Corvalen::Panels {

namespace {

// A CSV is never written with a detected delimiter, and only four encodings are offered for it.
constexpr std::array<DelimiterChoice, 4> outDelimiters = {DelimiterChoice::comma, DelimiterChoice::semicolon,
                                                          DelimiterChoice::tab, DelimiterChoice::pipe};
// This order is the order of the output encoding picker's entries, which the handler and render
// both index.
constexpr std::array<TextEncoding, 4> outEncodings = {TextEncoding::utf8, TextEncoding::utf8BOM, TextEncoding::utf16LE,
                                                      TextEncoding::windows1252};

// Covers each delimiter choice, automatic included for input; any other value gives an empty
// label.
QString delimiterLabel(DelimiterChoice choice) {
    switch (choice) {
    case DelimiterChoice::automatic: return QStringLiteral("Detect");
    case DelimiterChoice::comma: return QStringLiteral("Comma");
    case DelimiterChoice::semicolon: return QStringLiteral("Semicolon");
    case DelimiterChoice::tab: return QStringLiteral("Tab");
    case DelimiterChoice::pipe: return QStringLiteral("Pipe");
    }
    return {};
}

// Gives the position of value in values, or -1 when it is absent, as with a stored output
// delimiter of automatic, which outDelimiters leaves out.
template <class T, std::size_t N> int indexOf(const std::array<T, N>& values, const T& value) {
    const auto found = std::find(values.begin(), values.end(), value);
    return found == values.end() ? -1 : int(found - values.begin());
}

// Only the array's size is used; passing the array names the table the handler will then index.
// Example: for the four output delimiters, 0 to 3 pass, while 4 and -1 fail.
template <class T, std::size_t N> bool inRange(const std::array<T, N>&, int index) {
    return index >= 0 && std::size_t(index) < N;
}

} // namespace

ConvertPanel::ConvertPanel(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* content = new QWidget(this);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);

    // The handler and render map these two entries through allConvertModes by position.
    mode_ = new RadioGroup(QStringLiteral("opt.convert.mode"), QStringLiteral("Direction"), false,
                           QStringLiteral("Direction"),
                           {QStringLiteral("CSV, TSV or text to XLSX"), QStringLiteral("XLSX to CSV")}, content);
    rows->addWidget(mode_);
    rows->addWidget(divider(content));

    // CSV, TSV or text into workbooks.
    QBoxLayout* in = nullptr;
    // section fills in with the layout of the widget it returns; render shows that widget only in
    // CSV-to-XLSX mode.
    toWorkbooks_ = section(in, content);
    inEncoding_ = new Picker(QStringLiteral("opt.convert.inEncoding"), QStringLiteral("Text encoding"),
                             QStringLiteral("Text encoding"), toWorkbooks_);
    QStringList encodings;
    // Each label is converted from its data and size, so it need not end in a null character;
    // entry order follows allChoices, which the handler and render index.
    for (const auto& choice : EncodingChoice::allChoices())
        encodings << QString::fromUtf8(choice.label().data(), qsizetype(choice.label().size()));
    inEncoding_->setEntries(encodings);
    inDelimiter_ = new Picker(QStringLiteral("opt.convert.inDelimiter"), QStringLiteral("Delimiter"),
                              QStringLiteral("Delimiter"), toWorkbooks_);
    QStringList delimiters;
    // Every delimiter choice, Detect included, is offered for input.
    for (auto choice : allDelimiterChoices)
        delimiters << delimiterLabel(choice);
    inDelimiter_->setEntries(delimiters);
    in->addWidget(inEncoding_);
    in->addWidget(inDelimiter_);
    in->addWidget(check(model, QStringLiteral("Turn numbers and dates into real values"),
                        bindSetting(model, &ConvertSettings::inferTypes), QStringLiteral("convert.infer"),
                        toWorkbooks_));
    QBoxLayout* infer = nullptr;
    // These rows are shown only while inferTypes is on; textHint_ takes their place otherwise.
    inferRows_ = indented(infer, toWorkbooks_);
    decimal_ = new Picker(QStringLiteral("opt.convert.decimal"), QStringLiteral("Decimal mark"),
                          QStringLiteral("Decimal mark"), inferRows_);
    // The handler and render map these three entries through allDecimalChoices by position.
    decimal_->setEntries(
        {QStringLiteral("Detect"), QStringLiteral("Dot (1,234.50)"), QStringLiteral("Comma (1.234,50)")});
    infer->addWidget(decimal_);
    infer->addWidget(
        hint(QStringLiteral("IDs with leading zeros stay text. So do codes of 12 or more digits of the same "
                            "length, unless the column looks like amounts. Dates are only converted when "
                            "the whole column agrees on one format."),
             inferRows_));
    infer->addWidget(check(model, QStringLiteral("Read long digit strings as numbers (amounts in IDR, VND, cents)"),
                           bindSetting(model, &ConvertSettings::longDigits), QStringLiteral("convert.longDigits"),
                           inferRows_));
    in->addWidget(inferRows_);
    textHint_ = hint(QStringLiteral("Everything stays text exactly as in the file."), toWorkbooks_);
    in->addWidget(textHint_);
    in->addWidget(check(model, QStringLiteral("Bold header row"), bindSetting(model, &ConvertSettings::boldHeader),
                        QStringLiteral("convert.bold"), toWorkbooks_));
    in->addWidget(check(model, QStringLiteral("Freeze header row"), bindSetting(model, &ConvertSettings::freezeHeader),
                        QStringLiteral("convert.freeze"), toWorkbooks_));
    in->addWidget(check(model, QStringLiteral("Add filter buttons to the header"),
                        bindSetting(model, &ConvertSettings::autoFilter), QStringLiteral("convert.filter"),
                        toWorkbooks_));
    in->addWidget(check(model, QStringLiteral("Put all files into one workbook, one sheet each"),
                        bindSetting(model, &ConvertSettings::oneWorkbook), QStringLiteral("convert.one"),
                        toWorkbooks_));
    // render shows this field only when all files go into one workbook.
    workbookName_ = new TextField(QStringLiteral("opt.convert.name"), QStringLiteral("Workbook name"),
                                  QStringLiteral("Workbook name"), toWorkbooks_);
    in->addWidget(workbookName_);
    rows->addWidget(toWorkbooks_);

    // Workbook sheets into CSV files.
    QBoxLayout* out = nullptr;
    // render shows this section only in XLSX-to-CSV mode.
    toCSV_ = section(out, content);
    outDelimiter_ = new Picker(QStringLiteral("opt.convert.outDelimiter"), QStringLiteral("Delimiter"),
                               QStringLiteral("Delimiter"), toCSV_);
    QStringList outDelimiterLabels;
    // Only the four output delimiters are listed, so Detect cannot be chosen for output.
    for (auto choice : outDelimiters)
        outDelimiterLabels << delimiterLabel(choice);
    outDelimiter_->setEntries(outDelimiterLabels);
    outEncoding_ = new Picker(QStringLiteral("opt.convert.outEncoding"), QStringLiteral("Text encoding"),
                              QStringLiteral("Text encoding"), toCSV_);
    QStringList outEncodingLabels;
    for (auto encoding : outEncodings) {
        const auto name = displayName(encoding);
        outEncodingLabels << QString::fromUtf8(name.data(), qsizetype(name.size()));
    }
    outEncoding_->setEntries(outEncodingLabels);
    outDecimal_ = new Picker(QStringLiteral("opt.convert.outDecimal"), QStringLiteral("Decimal mark in numbers"),
                             QStringLiteral("Decimal mark in numbers"), toCSV_);
    // The handler and render map these entries through allOutDecimalChoices by position.
    outDecimal_->setEntries(
        {QStringLiteral("Follow the delimiter"), QStringLiteral("Dot (1.5)"), QStringLiteral("Comma (1,5)")});
    out->addWidget(outDelimiter_);
    out->addWidget(outEncoding_);
    out->addWidget(outDecimal_);
    out->addWidget(
        hint(QStringLiteral("German, French and Norwegian Excel read 1.5 in a semicolon file as a date. With a "
                            "semicolon the comma is used unless you choose otherwise."),
             toCSV_));
    out->addWidget(check(model, QStringLiteral("Windows line endings (for older Windows programs)"),
                         bindSetting(model, &ConvertSettings::windowsLineEndings), QStringLiteral("convert.crlf"),
                         toCSV_));
    formulaGuard_ =
        new Picker(QStringLiteral("opt.convert.formulaGuard"), QStringLiteral("Text that starts with = + - or @"),
                   QStringLiteral("Text that starts with an equals sign"), toCSV_);
    // The handler and render map these entries through allCSVFormulaGuards by position.
    formulaGuard_->setEntries({QStringLiteral("Put a ' in front (safe)"), QStringLiteral("Put a tab in front"),
                               QStringLiteral("Leave as it is")});
    out->addWidget(formulaGuard_);
    out->addWidget(
        hint(QStringLiteral("Excel runs such text as a formula when it opens a CSV. The result lists how many "
                            "cells were protected."),
             toCSV_));
    out->addWidget(check(model, QStringLiteral("Include hidden sheets (sheets you can't see in Excel)"),
                         bindSetting(model, &ConvertSettings::includeHidden), QStringLiteral("convert.hidden"),
                         toCSV_));
    out->addWidget(hint(QStringLiteral("One CSV per sheet. Dates are written as yyyy-mm-dd, formulas as their saved "
                                       "result, and a merged cell only in its top-left cell."),
                        toCSV_));
    // The lambda captures the model by reference, so each call reads the current sheets; the
    // choices are stored in excludedSheets.
    out->addWidget(sheetChooser(
        model, QStringLiteral("Choose which sheets to export"), QStringLiteral("opt.convert.sheetPicker"),
        [&model] { return allSheetsGroup(model); }, bindSetting(model, &ConvertSettings::excludedSheets), false,
        toCSV_));
    rows->addWidget(toCSV_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panelBox(QStringLiteral("Options"), content, this));

    connect(mode_, &RadioGroup::chosen, this, [this](int index) {
        // An index outside the table, such as a negative one, writes nothing.
        if (!inRange(allConvertModes, index)) return;
        model_.updateConvert([&](ConvertSettings& s) { s.mode = allConvertModes[std::size_t(index)]; });
    });
    connect(inEncoding_, &Picker::chosen, this, [this](int index) {
        // allChoices is read again here; it is the same table the picker's entries were built
        // from.
        if (!inRange(EncodingChoice::allChoices(), index)) return;
        model_.updateConvert(
            [&](ConvertSettings& s) { s.inEncoding = EncodingChoice::allChoices()[std::size_t(index)]; });
    });
    connect(inDelimiter_, &Picker::chosen, this, [this](int index) {
        if (!inRange(allDelimiterChoices, index)) return;
        model_.updateConvert([&](ConvertSettings& s) { s.inDelimiter = allDelimiterChoices[std::size_t(index)]; });
    });
    connect(decimal_, &Picker::chosen, this, [this](int index) {
        if (!inRange(allDecimalChoices, index)) return;
        model_.updateConvert([&](ConvertSettings& s) { s.decimal = allDecimalChoices[std::size_t(index)]; });
    });
    connect(workbookName_, &TextField::edited, this, [this](const QString& text) {
        model_.updateConvert([&](ConvertSettings& s) { s.workbookName = text.toStdString(); });
    });
    connect(outDelimiter_, &Picker::chosen, this, [this](int index) {
        if (!inRange(outDelimiters, index)) return;
        model_.updateConvert([&](ConvertSettings& s) { s.outDelimiter = outDelimiters[std::size_t(index)]; });
    });
    connect(outEncoding_, &Picker::chosen, this, [this](int index) {
        if (!inRange(outEncodings, index)) return;
        model_.updateConvert([&](ConvertSettings& s) { s.outEncoding = outEncodings[std::size_t(index)]; });
    });
    connect(outDecimal_, &Picker::chosen, this, [this](int index) {
        if (!inRange(allOutDecimalChoices, index)) return;
        model_.updateConvert([&](ConvertSettings& s) { s.outDecimal = allOutDecimalChoices[std::size_t(index)]; });
    });
    connect(formulaGuard_, &Picker::chosen, this, [this](int index) {
        if (!inRange(allCSVFormulaGuards, index)) return;
        model_.updateConvert([&](ConvertSettings& s) { s.formulaGuard = allCSVFormulaGuards[std::size_t(index)]; });
    });
    // Only changes to the convert settings redraw this panel.
    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::convert) render();
    });
    render();
}

void ConvertPanel::render() {
    const ConvertSettings& s = model_.convert();
    mode_->showChoice(indexOf(allConvertModes, s.mode));
    // The two modes each show one section; a mode equal to neither would hide both.
    toWorkbooks_->setVisible(s.mode == ConvertMode::csvToXlsx);
    toCSV_->setVisible(s.mode == ConvertMode::xlsxToCsv);
    // A stored value missing from its table shows as index -1.
    inEncoding_->showIndex(indexOf(EncodingChoice::allChoices(), s.inEncoding));
    inDelimiter_->showIndex(indexOf(allDelimiterChoices, s.inDelimiter));
    inferRows_->setVisible(s.inferTypes);
    textHint_->setVisible(!s.inferTypes);
    decimal_->showIndex(indexOf(allDecimalChoices, s.decimal));
    // The name field is hidden unless all files go into one workbook, but it keeps its text.
    workbookName_->setVisible(s.oneWorkbook);
    workbookName_->showText(QString::fromStdString(s.workbookName));
    // A stored output delimiter or encoding outside the four offered gives -1.
    outDelimiter_->showIndex(indexOf(outDelimiters, s.outDelimiter));
    outEncoding_->showIndex(indexOf(outEncodings, s.outEncoding));
    outDecimal_->showIndex(indexOf(allOutDecimalChoices, s.outDecimal));
    formulaGuard_->showIndex(indexOf(allCSVFormulaGuards, s.formulaGuard));
}

} // namespace Corvalen::Panels
