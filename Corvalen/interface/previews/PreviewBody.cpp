/*
 * Renders one PreviewData variant as a column of widgets inside a replaceable content widget. The
 * constructor stores the model and the shared, const preview data, then calls rebuild. rebuild
 * deletes the previous content widget, creates a fresh one and uses std::visit to send the data to
 * the add method for its alternative. Each add method writes a summary, then lists, lines or
 * hints, then notes. The data itself never changes here; modelChanged rebuilds only when a model
 * field the shown alternative reads has changed, namely output names, merge options or find
 * settings.
 */
#include "interface/previews/PreviewBody.h"

#include "interface/controls/Hint.h"
#include "interface/previews/PreviewList.h"
#include "interface/previews/PreviewNotes.h"
#include "interface/previews/PreviewStyle.h"
#include "interface/previews/PreviewTexts.h"
#include "interface/previews/WrappingText.h"
#include "model/MergeSettings.h"
#include "model/NoteGroups.h"
#include "model/OutputFolderCheck.h"
#include "model/SheetFileNames.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace Corvalen {
namespace {

// Combines several lambdas into one visitor for std::visit; the deduction guide lets
// Overloaded{...} infer its lambda types.
template <class... Cases> struct Overloaded : Cases... { using Cases::operator()...; };
template <class... Cases> Overloaded(Cases...) -> Overloaded<Cases...>;

// Builds per-row object names, for example indexed("preview.skipped.", 3) gives
// "preview.skipped.3".
QString indexed(const char* prefix, std::size_t index) {
    return QString::fromLatin1(prefix) + QString::number(static_cast<qulonglong>(index));
}

PreviewRow entryRow(const std::string& title, bool bold, const std::string& detail) {
    PreviewRow row;
    row.shape = PreviewRow::Shape::entry;
    row.title = qText(title);
    row.bold = bold;
    row.detail = qText(detail);
    return row;
}

PreviewRow differenceRow(const CellDifference& difference) {
    PreviewRow row;
    row.shape = PreviewRow::Shape::difference;
    // The title joins sheet and cell with "!", so sheet "Data" and cell "B2" give "Data!B2".
    row.title = qText(difference.sheet + "!" + difference.cell);
    row.detail = qText(std::string(differenceKindLabel(difference.kind)));
    row.before = qText(valueOrEmpty(difference.oldValue));
    row.after = qText(valueOrEmpty(difference.newValue));
    return row;
}

PreviewRow changeRow(const CleanChange& change) {
    PreviewRow row;
    row.shape = PreviewRow::Shape::change;
    row.title = qText(changeLocation(change.file, change.sheet, change.cell));
    row.detail = qText(change.kind);
    row.before = qText(quotedOrEmpty(change.before));
    row.after = qText(quotedOrEmpty(change.after));
    return row;
}

PreviewRow matchRow(const FindMatch& match) {
    PreviewRow row;
    row.shape = PreviewRow::Shape::match;
    row.title = qText(changeLocation(match.file, match.sheet, match.cell));
    row.inFormula = match.inFormula;
    row.before = qText(match.before);
    row.after = qText(valueOrEmpty(match.after));
    return row;
}

PreviewRow csvCard(const CSVPreview& preview) {
    PreviewRow row;
    row.shape = PreviewRow::Shape::card;
    row.title = qText(preview.file);
    // A file that failed to read becomes a failed card whose detail is the error description, with
    // no row lines.
    if (preview.error) {
        row.failed = true;
        row.detail = qText(preview.error->description());
        return row;
    }
    row.detail = qText(csvCaption(preview));
    // At most csvPreviewRowCap rows are listed; a file with fewer rows shows all of them.
    const std::size_t shown = std::min(preview.rows.size(), csvPreviewRowCap);
    for (std::size_t i = 0; i < shown; ++i) row.lines << qText(csvRowLine(preview.rows[i]));
    return row;
}

// One line of a long list of lines, drawn in one widget.
WrappingLines::Line paintedLine(const std::string& text, TextStyle style, Tone tone) {
    return {qText(text), textFont(style), toneColor(tone), toneName(tone)};
}

// A hint under a list: the dimmed, wrapping callout text of the option panels.
QLabel* hint(const std::string& text, QWidget* parent) {
    auto* label = new Hint(qText(text), parent);
    // Every hint carries the same object name, unlike the indexed rows.
    label->setObjectName(QStringLiteral("preview.hint"));
    return label;
}

} // namespace

PreviewBody::PreviewBody(AppModel& model, std::shared_ptr<const PreviewData> data, QWidget* parent)
    : QWidget(parent), model_(&model), data_(std::move(data)) {
    setObjectName(QStringLiteral("preview.body"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Connected before the first rebuild, so model changes arriving later are already handled.
    connect(&model, &AppModel::changed, this, &PreviewBody::modelChanged);
    rebuild();
}

void PreviewBody::modelChanged(AppModel::Field field) {
    // Without data there is nothing on show that could depend on the model.
    if (!data_) return;
    const bool usesNames =
        std::holds_alternative<MergePreview>(*data_) || std::holds_alternative<StackPreview>(*data_) ||
        std::holds_alternative<SheetFilesPreview>(*data_) || std::holds_alternative<SplitRowsPreview>(*data_);
    const bool usesMerge = std::holds_alternative<MergePreview>(*data_) || std::holds_alternative<StackPreview>(*data_);
    const bool usesFind = std::holds_alternative<FindPreview>(*data_);
    // A change rebuilds only when it matters to the shown alternative; for example, an outputNames
    // change while a CompareResult is shown, or a merge change under a FindPreview, is ignored.
    if ((field == AppModel::Field::outputNames && usesNames) || (field == AppModel::Field::merge && usesMerge) ||
        (field == AppModel::Field::find && usesFind))
        rebuild();
}

void PreviewBody::rebuild() {
    // The old content widget is removed and deleted, so each rebuild starts from an empty
    // container and no earlier rows remain.
    if (content_) {
        layout()->removeWidget(content_);
        delete content_;
    }
    content_ = new QWidget(this);
    layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    layout()->addWidget(content_);
    // The empty content widget stays in place even when data or model is missing.
    if (!data_ || !model_) return;
    // std::visit needs a handler for every alternative, so a new PreviewData alternative will not
    // compile until it gets one here.
    std::visit(Overloaded{
                   [&](const IdlePreview& idle) {
                       layout_->addWidget(previewText(qText(idle.message), QString(), TextStyle::body, Tone::secondary,
                                                      false, content_));
                   },
                   [&](const MergePreview& preview) { addMerge(preview); },
                   [&](const StackPreview& preview) { addStack(preview); },
                   [&](const SheetFilesPreview& preview) { addSheetFiles(preview); },
                   [&](const SplitRowsPreview& preview) { addSplitRows(preview); },
                   [&](const CompareResult& result) { addCompare(result); },
                   [&](const CleanPreview& preview) { addClean(preview); },
                   [&](const FindPreview& preview) { addFind(preview); },
                   [&](const CSVFilesPreview& preview) { addCSV(preview); },
               },
               *data_);
}

void PreviewBody::addSummary(const std::string& text) {
    layout_->addWidget(
        previewText(qText(text), QStringLiteral("preview.summary"), TextStyle::callout, Tone::primary, true, content_));
}

void PreviewBody::addNotes(const std::vector<ReportNote>& notes) {
    if (QWidget* view = previewNotes(notes, content_)) layout_->addWidget(view);
}

void PreviewBody::addMerge(const MergePreview& preview) {
    // The merge output name plus ".xlsx" goes through uniqueOutputName against the model's output
    // names, which is why outputNames changes rebuild this view.
    const std::string name =
        uniqueOutputName(workbookOptions(model_->merge()).outputName + ".xlsx", model_->outputNames());
    addSummary(mergeSummary(preview.sheets.size(), name));
    std::vector<PreviewRow> rows;
    rows.reserve(preview.sheets.size());
    for (const PlannedSheet& sheet : preview.sheets)
        rows.push_back(entryRow(sheet.outputName, true, plannedSheetDetail(sheet.file, sheet.sheet)));
    layout_->addWidget(previewList(std::move(rows), content_));
    // Above eagerRowLimit all skipped files are drawn as lines inside one WrappingLines widget; at
    // or below it, each gets its own widget with an indexed name.
    if (preview.skipped.size() > eagerRowLimit) {
        std::vector<WrappingLines::Line> lines;
        lines.reserve(preview.skipped.size());
        for (const auto& skipped : preview.skipped)
            lines.push_back(
                paintedLine(skippedLineText(skipped.file, skipped.reason), TextStyle::callout, Tone::orange));
        // The painted lines use the layout's spacing so they sit like separate rows.
        auto* view = new WrappingLines(std::move(lines), layout_->spacing(), content_);
        view->setObjectName(QStringLiteral("preview.skipped"));
        layout_->addWidget(view);
    } else {
        for (std::size_t i = 0; i < preview.skipped.size(); ++i)
            layout_->addWidget(previewText(qText(skippedLineText(preview.skipped[i].file, preview.skipped[i].reason)),
                                           indexed("preview.skipped.", i), TextStyle::callout, Tone::orange, false,
                                           content_));
    }
    addNotes(preview.notes);
}

void PreviewBody::addStack(const StackPreview& preview) {
    const std::string name =
        uniqueOutputName(stackOptions(model_->merge()).outputName + ".xlsx", model_->outputNames());
    addSummary(stackSummary(preview, name));
    if (!preview.columns.empty()) {
        WrappingText* columns = previewText(qText(stackColumnsLine(preview.columns)), QStringLiteral("preview.columns"),
                                            TextStyle::callout, Tone::primary, false, content_);
        columns->setMaximumLines(3);
        layout_->addWidget(columns);
    }
    std::vector<PreviewRow> rows;
    rows.reserve(preview.sources.size());
    for (const StackPreview::Source& source : preview.sources)
        rows.push_back(entryRow(stackSourceTitle(source), false, stackSourceDetail(source)));
    layout_->addWidget(previewList(std::move(rows), content_));
    addNotes(preview.notes);
}

void PreviewBody::addSheetFiles(const SheetFilesPreview& preview) {
    addSummary(sheetFilesSummary(preview.sheets.size()));
    // Names are matched to sheets by index, so names must hold at least one entry per sheet.
    const std::vector<std::string> names = sheetFileNames(preview, model_->outputNames());
    std::vector<PreviewRow> rows;
    rows.reserve(preview.sheets.size());
    for (std::size_t i = 0; i < preview.sheets.size(); ++i)
        rows.push_back(entryRow(names[i], true, sheetFileDetail(preview.sheets[i].file)));
    layout_->addWidget(previewList(std::move(rows), content_));
    addNotes(preview.notes);
}

void PreviewBody::addSplitRows(const SplitRowsPreview& preview) {
    // Only a sampled preview passes previewSampledRows to the summary; otherwise nullopt.
    const auto sampled = preview.sampled ? std::optional<std::int64_t>(previewSampledRows) : std::nullopt;
    addSummary(filesToWriteSummary(static_cast<std::int64_t>(preview.groups.size()), sampled));
    std::vector<PreviewRow> rows;
    rows.reserve(preview.groups.size());
    for (const SplitGroup& group : preview.groups)
        rows.push_back(entryRow(uniqueOutputName(group.fileName, model_->outputNames()), true,
                                splitGroupDetail(group.rows, preview.sampled, group.file, group.name)));
    layout_->addWidget(previewList(std::move(rows), content_));
    addNotes(preview.notes);
}

void PreviewBody::addCompare(const CompareResult& result) {
    addSummary(compareSummary(result));
    // A list longer than eagerRowLimit is drawn into one painted widget, with a caption line in
    // orange after any comparison that has duplicate keys.
    if (result.sheets.size() > eagerRowLimit) {
        std::vector<WrappingLines::Line> lines;
        lines.reserve(result.sheets.size());
        for (const SheetComparison& pair : result.sheets) {
            lines.push_back(paintedLine(comparisonLine(pair), TextStyle::callout, Tone::primary));
            if (pair.duplicateKeys > 0)
                lines.push_back(paintedLine(duplicateKeysLine(pair.duplicateKeys), TextStyle::caption, Tone::orange));
        }
        auto* view = new WrappingLines(std::move(lines), layout_->spacing(), content_);
        view->setObjectName(QStringLiteral("preview.comparisons"));
        layout_->addWidget(view);
    }
    // The size condition keeps this loop from running when the painted view above was used, so
    // each comparison appears once either way.
    for (std::size_t i = 0; i < result.sheets.size() && result.sheets.size() <= eagerRowLimit; ++i) {
        const SheetComparison& pair = result.sheets[i];
        layout_->addWidget(previewText(qText(comparisonLine(pair)), indexed("preview.comparison.", i),
                                       TextStyle::callout, Tone::primary, false, content_));
        if (pair.duplicateKeys > 0)
            layout_->addWidget(previewLabel(qText(duplicateKeysLine(pair.duplicateKeys)),
                                            indexed("preview.duplicates.", i), TextStyle::caption, Tone::orange, false,
                                            true, content_));
    }
    if (!result.onlyInA.empty())
        layout_->addWidget(previewText(qText(onlyInLine(true, result.onlyInA)), QStringLiteral("preview.onlyInA"),
                                       TextStyle::callout, Tone::orange, false, content_));
    if (!result.onlyInB.empty())
        layout_->addWidget(previewText(qText(onlyInLine(false, result.onlyInB)), QStringLiteral("preview.onlyInB"),
                                       TextStyle::callout, Tone::orange, false, content_));
    if (!result.differences.empty()) {
        // Only the first differenceRowCap differences become rows; differenceListHint receives the
        // full count and the truncated flag.
        const std::size_t shown = std::min(result.differences.size(), differenceRowCap);
        std::vector<PreviewRow> rows;
        rows.reserve(shown);
        for (std::size_t i = 0; i < shown; ++i) rows.push_back(differenceRow(result.differences[i]));
        layout_->addWidget(previewList(std::move(rows), content_));
        const std::string text = differenceListHint(result.differences.size(), result.truncated);
        // An empty hint text adds nothing.
        if (!text.empty()) layout_->addWidget(hint(text, content_));
    }
    addNotes(result.notes);
}

void PreviewBody::addClean(const CleanPreview& preview) {
    std::int64_t total = 0;
    // The total sums the counts of every kind, while sheets counts only the per-sheet entries that
    // have at least one count.
    for (const auto& [kind, count] : preview.counts) total += count;
    const auto sheets = std::count_if(preview.perSheet.begin(), preview.perSheet.end(),
                                      [](const CleanSheetCounts& sheet) { return !sheet.counts.empty(); });
    addSummary(cleanSummary(total, static_cast<std::int64_t>(sheets), preview.sampledRows));
    if (!preview.counts.empty())
        layout_->addWidget(previewText(qText(cleanCountsLine(preview.counts)), QStringLiteral("preview.counts"),
                                       TextStyle::callout, Tone::primary, false, content_));
    if (!preview.changes.empty()) {
        const std::size_t shown = std::min(preview.changes.size(), cleanChangeRowCap);
        std::vector<PreviewRow> rows;
        rows.reserve(shown);
        for (std::size_t i = 0; i < shown; ++i) rows.push_back(changeRow(preview.changes[i]));
        layout_->addWidget(previewList(std::move(rows), content_));
        // The examples hint appears whenever any change rows are shown.
        layout_->addWidget(hint(std::string(cleanExamplesHint), content_));
    }
    addNotes(preview.notes);
}

void PreviewBody::addFind(const FindPreview& preview) {
    const FindSettings& settings = model_->find();
    // Whether the replace text is empty is passed along so the summary can word itself for a plain
    // search or a replace.
    addSummary(findSummary(preview.occurrences, preview.totalMatches, preview.filesWithMatches, settings.replace.empty(),
                           settings.find, preview.sampledRows));
    if (!preview.matches.empty()) {
        std::vector<PreviewRow> rows;
        rows.reserve(preview.matches.size());
        for (const FindMatch& match : preview.matches) rows.push_back(matchRow(match));
        layout_->addWidget(previewList(std::move(rows), content_));
        // The list hint appears only when the preview reports it was truncated.
        if (preview.isTruncated())
            layout_->addWidget(hint(
                findListHint(preview.matches.size(), preview.totalMatches, preview.sampledRows.has_value()), content_));
    }
    addNotes(preview.notes);
}

void PreviewBody::addCSV(const CSVFilesPreview& preview) {
    const std::vector<CSVPreview>& previews = preview.previews;
    // Files whose preview carries an error are counted here for the headline; they still get a
    // failed card below.
    const auto unreadable = std::count_if(previews.begin(), previews.end(),
                                          [](const CSVPreview& file) { return file.error.has_value(); });
    // The headline counts the files a run converts; the cards show the first of them.
    addSummary(csvSummary(preview.files, static_cast<std::size_t>(unreadable)));
    std::vector<PreviewRow> cards;
    cards.reserve(previews.size());
    for (const CSVPreview& file : previews) cards.push_back(csvCard(file));
    layout_->addWidget(previewCardList(std::move(cards), content_));
}

} // namespace Corvalen
