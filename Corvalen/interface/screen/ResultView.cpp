/*
 * Shows the outcome of a run in a panel that is rebuilt from scratch whenever the model's report,
 * error text, cancel flag or output folder changes. shownCase picks one case by priority: error
 * over cancelled over done. The done case shows the written files up to writtenFileCap and the
 * skipped inputs up to skippedRowCap. It then shows the report's notes and buttons to open the
 * output folder, copy the report and dismiss the result. The static helpers take plain values, so
 * the buttons work from the copies they capture rather than from the model.
 */
#include "interface/screen/ResultView.h"

#include "interface/Binding.h"
#include "interface/DesktopOpen.h"
#include "interface/RevealFile.h"
#include "interface/Icons.h"
#include "interface/PlainText.h"
#include "interface/screen/ElidedLine.h"
#include "interface/screen/NotesView.h"
#include "interface/screen/ScreenParts.h"
#include "model/NoteGroups.h"
#include "model/ResultTexts.h"

#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen {

namespace {

QUrl folderURL(const std::filesystem::path& folder) { return QUrl::fromLocalFile(qText(folder.string())); }

QPushButton* button(std::string_view text, const QString& identifier, QWidget* parent) {
    auto* b = new QPushButton(mnemonicFree(qText(text)), parent);
    b->setObjectName(identifier);
    // With autoDefault off, the button does not become the dialog's default button when it takes
    // focus.
    b->setAutoDefault(false);
    return b;
}

QWidget* fileRow(const OutputFile& output) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* icon = new QLabel(row);
    setSymbol(icon, QStringLiteral("doc.badge.checkmark"), 16, toneColor(Tone::green));
    // The tone property names the icon's colour; the empty accessible name keeps screen readers
    // from announcing the decorative icon.
    icon->setProperty("tone", toneName(Tone::green));
    icon->setAccessibleName(QString());
    layout->addWidget(icon);

    const QString name = qText(outputFileName(output));
    auto* texts = new QWidget(row);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The name is elided in the middle so its start and its extension stay visible; the
    // description is elided at the right.
    auto* nameLabel = new ElidedLine(Qt::ElideMiddle, texts);
    nameLabel->setText(name);
    auto* description = new ElidedLine(Qt::ElideRight, texts);
    description->setText(qText(output.description));
    applyTextStyle(description, TextStyle::caption);
    applyTone(description, Tone::secondary);
    column->addWidget(nameLabel);
    column->addWidget(description);
    layout->addWidget(texts, 1);

    // The object name carries the file name, so rows for files with different names get distinct
    // buttons.
    QPushButton* show = button(ResultTexts::showInFolder, QStringLiteral("result.file.") + name, row);
    show->setAccessibleName(qText(showFileLabel(outputFileName(output))));
    // The URL is copied into the lambda, and the button is the connection's context, so the
    // connection ends with the button.
    QObject::connect(show, &QPushButton::clicked, show, [url = output.url] { ResultView::revealFile(url); });
    layout->addWidget(show);
    return row;
}

} // namespace

ResultView::ResultView(AppModel& model, QWidget* parent)
    : Panel(qText(ResultTexts::panelTitle), QString(), parent), model_(model), content_(contentLayout()) {
    setObjectName(QStringLiteral("result.view"));
    // A change to any of these four fields rebuilds the whole content.
    renderOn(model_, this,
             {AppModel::Field::report, AppModel::Field::errorText, AppModel::Field::wasCancelled,
              AppModel::Field::outputFolder},
             [this] { rebuild(); });
}

bool ResultView::hasResult(const AppModel& model) {
    // True exactly when shownCase would pick something other than nothing.
    return model.report() || model.errorText() || model.wasCancelled();
}

void ResultView::revealFile(const std::filesystem::path& file) { Corvalen::revealFile(file); }

void ResultView::openOutputFolder(const std::filesystem::path& folder) {
    openOnDesktop(folderURL(folder));
}

void ResultView::copyReport(const OperationReport& report) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(qText(report.text()));
}

ResultView::Shown ResultView::shownCase(bool hasError, bool wasCancelled, bool hasReport) {
    // Example: an error text together with a report still shows the error.
    if (hasError) return Shown::error;
    if (wasCancelled) return Shown::cancelled;
    if (hasReport) return Shown::done;
    return Shown::nothing;
}

void ResultView::rebuild() {
    // Every widget of the previous case is removed before the new case is added.
    clearLayout(content_);
    switch (shownCase(model_.errorText().has_value(), model_.wasCancelled(), model_.report().has_value())) {
    // Each optional is dereferenced only in the case its presence chose.
    case Shown::error: addError(*model_.errorText()); break;
    case Shown::cancelled: addCancelled(); break;
    case Shown::done: addDone(*model_.report()); break;
    case Shown::nothing: break;
    }
}

void ResultView::addError(const std::string& text) {
    auto* row = new QWidget(this);
    QLabel* label = symbolLabel(row, QStringLiteral("xmark.octagon.fill"), qText(text), Tone::red);
    label->setFont(textFont(TextStyle::body));
    // The error text is selectable so it can be copied.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setObjectName(QStringLiteral("result.error"));
    content_->addWidget(row);
}

void ResultView::addCancelled() {
    auto* row = new QWidget(this);
    QLabel* label = symbolLabel(row, QStringLiteral("stop.circle"), qText(ResultTexts::cancelled), Tone::primary);
    label->setFont(textFont(TextStyle::body));
    label->setObjectName(QStringLiteral("result.cancelled"));
    content_->addWidget(row);
    content_->addWidget(hintLabel(qText(ResultTexts::cancelledHint), this));
}

void ResultView::addDone(const OperationReport& report) {
    QLabel* headline = plainLabel(qText(NoteGroup::headline(report)), this);
    headline->setWordWrap(true);
    applyTextStyle(headline, TextStyle::headline);
    headline->setObjectName(QStringLiteral("result.summary"));
    content_->addWidget(headline);

    if (report.outputs.empty()) {
        QLabel* none = plainLabel(qText(ResultTexts::noFilesWritten), this);
        applyTextStyle(none, TextStyle::body);
        applyTone(none, Tone::secondary);
        content_->addWidget(none);
    } else {
        auto* files = new QWidget(this);
        files->setObjectName(QStringLiteral("result.files"));
        auto* list = new QVBoxLayout(files);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(4);
        // Only the first writtenFileCap outputs get rows; moreFilesHint takes the full count and
        // gives an empty string when all of them fit.
        for (std::size_t i = 0; i < report.outputs.size() && i < writtenFileCap; ++i)
            list->addWidget(fileRow(report.outputs[i]));
        const std::string more = moreFilesHint(report.outputs.size());
        if (!more.empty()) list->addWidget(hintLabel(qText(more), files));
        content_->addWidget(files);
    }

    if (const std::size_t skipped = report.skippedInputs.size(); skipped > 0) {
        auto* box = new QWidget(this);
        box->setObjectName(QStringLiteral("result.skipped"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* header = new QWidget(box);
        QLabel* label = symbolLabel(header, QStringLiteral("forward.end.fill"), qText(skippedLabel(skipped)), Tone::orange);
        QFont font = textFont(TextStyle::subheadline);
        font.setBold(true);
        label->setFont(font);
        label->setObjectName(QStringLiteral("result.skipped.label"));
        column->addWidget(header);
        QStringList rows;
        // Only the first skippedRowCap inputs become rows; the full count decides laziness and the
        // closing line.
        for (std::size_t i = 0; i < skipped && i < skippedRowCap; ++i) rows << qText(skippedLine(report.skippedInputs[i]));
        QWidget* stack = rowStack(rows, skipped > eagerRowLimit, 2, TextStyle::callout, false);
        stack->setObjectName(QStringLiteral("result.skipped.rows"));
        column->addWidget(stack);
        const std::string more = moreRowsLine(skipped, skippedRowCap);
        if (!more.empty()) {
            QLabel* closing = plainLabel(qText(more), box);
            applyTextStyle(closing, TextStyle::caption);
            applyTone(closing, Tone::secondary);
            column->addWidget(closing);
        }
        content_->addWidget(box);
    }

    auto* notes = new NotesView(this);
    // The view already has a parent here, so an empty notes list hides it at once.
    notes->setNotes(report.notes);
    content_->addWidget(notes);

    auto* buttons = new QWidget(this);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    // Only with an output folder; its path is copied into the lambda.
    if (const auto& folder = model_.outputFolder()) {
        QPushButton* reveal = button(ResultTexts::showOutputFolder, QStringLiteral("result.revealAll"), buttons);
        connect(reveal, &QPushButton::clicked, reveal, [folder = *folder] { openOutputFolder(folder); });
        row->addWidget(reveal);
    }
    QPushButton* copy = button(ResultTexts::copyReport, QStringLiteral("result.copy"), buttons);
    // The report is copied into the lambda, so Copy gives the report as shown even after the model
    // moves on.
    connect(copy, &QPushButton::clicked, copy, [report] { copyReport(report); });
    row->addWidget(copy);
    row->addStretch(1);
    QPushButton* dismiss = button(ResultTexts::dismiss, QStringLiteral("result.dismiss"), buttons);
    // Dismiss only tells the model; the panel changes when the watched fields do.
    connect(dismiss, &QPushButton::clicked, this, [this] { model_.dismissResult(); });
    row->addWidget(dismiss);
    content_->addWidget(buttons);
}

} // namespace Corvalen
