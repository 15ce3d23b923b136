// The previews of Clean, Find and Replace and Convert from text files.
#include "PreviewTestSupport.h"

#include "model/MakePreview.h"
#include "model/PreviewCalls.h"
#include "output/RunControl.h"

#include <fstream>
#include <optional>

namespace Corvalen::Testing {
namespace {

using PreviewBodyInPlace = PreviewFixture;

// Builds one trim change in book.xlsx, Sheet1, at row i + 1 of column A, so index 0 lands on A1
// and index 1 on A2. The before and after values default to "  a " and "a", so a test passes them
// only when it checks them.
CleanChange change(int i, std::string before = "  a ", std::string after = "a") {
    return {"book.xlsx", "Sheet1", "A" + std::to_string(i + 1), "trim", std::move(before), std::move(after)};
}

// Builds a clean preview of `changes` trim changes on one sheet. The single count and the one
// per-sheet entry carry the same total, so the summary reads "N changes in 1 sheet".
CleanPreview cleanWith(std::size_t changes) {
    CleanPreview preview;
    for (std::size_t i = 0; i < changes; ++i) preview.changes.push_back(change(static_cast<int>(i)));
    preview.counts = {{"trim", static_cast<std::int64_t>(changes)}};
    preview.perSheet = {{"book.xlsx", "Sheet1", preview.counts}};
    return preview;
}

// An empty per-sheet count means no change anywhere, so the summary is shown alone, with no counts
// line, list or hint.
TEST_F(PreviewBodyInPlace, CleanWithNothingToChangeShowsOnlyItsSentence) {
    CleanPreview preview;
    preview.perSheet = {{"book.xlsx", "Sheet1", {}}};
    show(Tool::clean, PreviewState::ready(preview));
    EXPECT_EQ(text("preview.summary"), "Nothing to change with these settings.");
    EXPECT_FALSE(find("preview.counts"));
    EXPECT_FALSE(list());
    EXPECT_FALSE(find("preview.hint"));
    // With sampledRows set, the sentence names the sampled rows with a thousands separator (20000
    // shows as 20,000) and says the run still checks every row.
    preview.sampledRows = 20000;
    show(Tool::clean, PreviewState::ready(preview));
    EXPECT_EQ(text("preview.summary"), "Nothing to change in the first 20,000 rows; the run checks every row.");
}

// The summary adds every count (340 + 12 + 1148 = 1,500) and counts a sheet only when its
// per-sheet entry holds counts. a.xlsx / Two has none, so three entries give 2 sheets.
TEST_F(PreviewBodyInPlace, CleanSumsTheCountsAndCountsOnlySheetsThatChange) {
    CleanPreview preview;
    preview.changes = {change(0, "", "x"), change(1, " ", "")};
    preview.counts = {{"trimmed", 340}, {"dates", 12}, {"fill", 1148}};
    preview.perSheet = {{"a.xlsx", "One", {{"trimmed", 340}}},
                        {"a.xlsx", "Two", {}},
                        {"b.xlsx", "One", {{"dates", 12}, {"fill", 1148}}}};
    preview.notes = {ReportNote{ReportNote::Severity::info, "b.xlsx", std::string("One"), "Merged cells were filled."}};
    show(Tool::clean, PreviewState::ready(preview));
    EXPECT_EQ(text("preview.summary"), "1,500 changes in 2 sheets");
    // Counts are listed sorted by name (dates, fill, trimmed) and joined by a middle dot.
    EXPECT_EQ(text("preview.counts"), QStringLiteral("dates: 12 \u00B7 fill: 1148 \u00B7 trimmed: 340"));
    // An empty value shows as (empty), and any other value, a single space included, is quoted.
    EXPECT_EQ(rows(), QStringList({"book.xlsx / Sheet1!A1 | trim | (empty) | \"x\"",
                                   "book.xlsx / Sheet1!A2 | trim | \" \" | (empty)"}));
    EXPECT_EQ(text("preview.hint"), "The first changes are shown as examples.");
    EXPECT_EQ(tone("preview.hint"), "secondary");
    // A note shows as one label in the form "file / sheet: text".
    EXPECT_TRUE(labels().contains("b.xlsx / One: Merged cells were filled."));
    screenshot("clean");

    // Once sampled, both numbers become lower bounds and the summary names the sampled rows.
    preview.sampledRows = 20000;
    show(Tool::clean, PreviewState::ready(preview));
    EXPECT_EQ(text("preview.summary"),
              "At least 1,500 changes in at least 2 sheets (based on the first 20,000 rows; the run cleans every row)");
}

// Each pair is the number of changes made and the number of rows the list must hold: up to 200
// every change is listed, and 350 is cut to 200. The hint appears for any count, even a single
// change.
TEST_F(PreviewBodyInPlace, CleanListsAtMostTwoHundredExamples) {
    for (const auto& [changes, shown] :
         std::vector<std::pair<std::size_t, int>>{{1, 1}, {5, 5}, {200, 200}, {350, 200}}) {
        show(Tool::clean, PreviewState::ready(cleanWith(changes)));
        EXPECT_EQ(list()->model()->rowCount(), shown) << changes;
        EXPECT_EQ(text("preview.hint"), "The first changes are shown as examples.");
    }
    // The loop ends on the 350-change preview, whose summary still counts all 350 although only
    // 200 are listed.
    EXPECT_EQ(text("preview.summary"), "350 changes in 1 sheet");
}

// `listed` of `total` cells with a match, one occurrence in each unless told otherwise.
FindPreview findWith(std::size_t listed, std::int64_t total, std::optional<std::int64_t> occurrences = std::nullopt) {
    FindPreview preview;
    // Cells run from B2 down, and only the first one is flagged as being in a formula.
    for (std::size_t i = 0; i < listed; ++i)
        preview.matches.push_back({"a.xlsx", "Sales", "B" + std::to_string(i + 2), i == 0, "Beta", ""});
    preview.totalMatches = total;
    // With no occurrence count given, each cell counts as one occurrence.
    preview.occurrences = occurrences.value_or(total);
    preview.filesWithMatches = 1;
    return preview;
}

// With an empty replacement the summary names the search text and counts cells. Setting a
// replacement switches it to counting matches.
TEST_F(PreviewBodyInPlace, FindSummaryFollowsTheSettingsOfTheMoment) {
    model->updateFind([](FindSettings& s) { s.find = "Beta"; });
    showBody(findWith(1, 1));
    EXPECT_EQ(text("preview.summary"), "Replacing \"Beta\" with nothing in 1 cell, in 1 file");
    EXPECT_EQ(rows(), QStringList({"a.xlsx / Sales!B2 | formula | Beta | (empty)"}));
    EXPECT_TRUE(row(0).inFormula);
    // Only the settings change here, and the panel is not shown again, so the summary must be
    // rebuilt from the model's settings on its own.
    model->updateFind([](FindSettings& s) { s.replace = "X"; });
    EXPECT_EQ(text("preview.summary"), "1 match in 1 file");
    show(Tool::findReplace, PreviewState::ready(findWith(2, 2)));
    EXPECT_EQ(text("preview.summary"), "2 matches in 1 file");
    EXPECT_EQ(rows().at(1), "a.xlsx / Sales!B3 | Beta | (empty)"); // a value match has no badge
    // Two cells listed out of two found leaves nothing hidden, so no hint is shown.
    EXPECT_FALSE(find("preview.hint"));
    screenshot("find");
    // Zero matches gives its own sentence and no list at all.
    show(Tool::findReplace, PreviewState::ready(findWith(0, 0)));
    EXPECT_EQ(text("preview.summary"), "No matches.");
    EXPECT_FALSE(list());
}

// "foo is here" and "foo foo": two cells, three matches, as many as the run replaces; the sentence
// that counts cells counts the cells.
TEST_F(PreviewBodyInPlace, FindCountsMatchesAsTheRunCountsOccurrences) {
    model->updateFind([](FindSettings& s) {
        s.find = "foo";
        s.replace = "bar";
    });
    // The third argument sets occurrences (3) apart from the number of cells (2).
    showBody(findWith(2, 2, 3));
    EXPECT_EQ(text("preview.summary"), "3 matches in 1 file");
    model->updateFind([](FindSettings& s) { s.replace.clear(); });
    EXPECT_EQ(text("preview.summary"), "Replacing \"foo\" with nothing in 2 cells, in 1 file");
}

TEST_F(PreviewBodyInPlace, FindHintNamesTheListedAndTheFoundMatches) {
    model->updateFind([](FindSettings& s) {
        s.find = "Beta";
        s.replace = "B";
    });
    // The list holds cells; the summary counts every match in them.
    FindPreview preview = findWith(2000, 5321, 6010);
    preview.filesWithMatches = 14;
    show(Tool::findReplace, PreviewState::ready(preview));
    // All 2000 cells are in the list's model, while the list keeps a fixed height of 190.
    EXPECT_EQ(list()->model()->rowCount(), 2000);
    EXPECT_EQ(list()->height(), 190);
    EXPECT_EQ(text("preview.summary"), "6,010 matches in 14 files");
    // The hint counts cells (5321), not occurrences (6010), and prints its numbers without
    // thousands separators, unlike the summary.
    EXPECT_EQ(text("preview.hint"), "The first 2000 cells with a match are listed. All 5321 are changed when you run.");
    // Read from the first rows only, the total is a lower bound, as the summary says.
    preview.sampledRows = 20000;
    show(Tool::findReplace, PreviewState::ready(preview));
    EXPECT_EQ(text("preview.summary"), "At least 6,010 matches in at least 14 files (based on the first 20,000 rows)");
    // Sampling turns "All" into "At least" in the hint as well.
    EXPECT_EQ(text("preview.hint"),
              "The first 2000 cells with a match are listed. At least 5321 are changed when you run.");
}

TEST_F(PreviewBodyInPlace, LongListsCostNoWidgetPerRow) {
    show(Tool::findReplace, PreviewState::ready(findWith(10, 10)));
    // Counts every child widget of the panel when ten rows are shown.
    const auto few = panel->findChildren<QWidget*>().size();
    show(Tool::findReplace, PreviewState::ready(findWith(2000, 2000)));
    // Showing 2000 rows must leave that count unchanged, so the rows live in the list's model
    // rather than as widgets. Uniform item sizes let the view skip measuring each row.
    EXPECT_EQ(panel->findChildren<QWidget*>().size(), few);
    EXPECT_TRUE(list()->uniformItemSizes());
    EXPECT_FALSE(panel->grab().isNull()); // paints only the rows in sight
}

TEST_F(PreviewBodyInPlace, ConvertShowsEachTextFileAsACard) {
    const auto data = scratch / "data.csv";
    {
        std::ofstream file(data, std::ios::binary);
        // A byte order mark, a semicolon-separated header and ten data rows follow, so the file
        // holds 11 rows in all.
        file << "\xEF\xBB\xBFID;Name;Amount\n";
        for (int i = 1; i <= 10; ++i) file << i << ";Name " << i << ";" << i * 10 << "\n";
    }
    const auto gone = scratch / "gone.csv"; // removed after it was added
    const auto wide = scratch / "wide.csv";
    {
        std::ofstream file(wide, std::ios::binary);
        // One row of twelve fields, split by '#', which is passed to previewCSV as the separator.
        file << "1#2#3#4#5#6#7#8#9#10#11#12\n";
    }
    const RunControl control;
    std::vector<CSVPreview> previews = {previewCSV(data, std::nullopt, std::nullopt, 8, control),
                                        previewCSV(gone, std::nullopt, std::nullopt, 8, control),
                                        previewCSV(wide, std::nullopt, std::uint8_t('#'), 8, control)};
    // A file that does not exist comes back as a preview that carries an error, so it can still be
    // shown as a card.
    ASSERT_TRUE(previews[1].error);
    // The second value, 3, is the number of files the summary counts, including the one that
    // fails.
    show(Tool::convert, PreviewState::ready(CSVFilesPreview{previews, 3}));
    EXPECT_EQ(text("preview.summary"), "3 files to convert, 1 cannot be read");
    ASSERT_TRUE(list());
    EXPECT_EQ(list()->height(), 170);
    EXPECT_EQ(list()->accessibleName(), "Preview");
    EXPECT_EQ(list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    const PreviewRow& card = row(0);
    EXPECT_EQ(card.title, "data.csv");
    EXPECT_EQ(card.detail, "UTF-8 with BOM, semicolon separated, 11 rows, 3 columns");
    // The card shows the header and three data rows, with fields joined by a bar padded with two
    // spaces.
    EXPECT_EQ(card.lines, QStringList({"ID  |  Name  |  Amount", "1  |  Name 1  |  10", "2  |  Name 2  |  20",
                                       "3  |  Name 3  |  30"}));
    EXPECT_TRUE(row(1).failed);
    // A failed card shows the error's description as its detail and no lines.
    EXPECT_EQ(row(1).detail, QString::fromStdString(previews[1].error->description()));
    EXPECT_TRUE(row(1).lines.isEmpty());
    // A separator with no known name is described as custom.
    EXPECT_EQ(row(2).detail, "UTF-8, custom separated, 1 rows, 12 columns");
    // The twelve-field row is cut to its first eight fields on the card.
    EXPECT_EQ(row(2).lines, QStringList({"1  |  2  |  3  |  4  |  5  |  6  |  7  |  8"}));
    EXPECT_FALSE(find("preview.notes"));
    screenshot("convert");

    // Marking the row count as estimated prefixes it with "about" and formats the total with a
    // separator.
    previews[0].rowsEstimated = true;
    previews[0].totalRows = 48210;
    show(Tool::convert, PreviewState::ready(CSVFilesPreview{{previews[0]}, 1}));
    EXPECT_EQ(text("preview.summary"), "1 file to convert");
    EXPECT_EQ(row(0).detail, "UTF-8 with BOM, semicolon separated, about 48,210 rows, 3 columns");
}

// With 24 text files listed, the model previews the first 20 and the headline counts all 24, as
// many as the run converts.
TEST_F(PreviewBodyInPlace, ConvertCountsEveryFileTheRunConverts) {
    // The snapshot lists 24 real CSV files, which makePreview reads through previewCalls.
    PreviewSnapshot snapshot;
    snapshot.tool = Tool::convert;
    for (int i = 1; i <= 24; ++i) {
        snapshot.files.push_back(scratch / ("f" + std::to_string(i) + ".csv"));
        // The temporary stream is closed at the end of the statement, so each file is complete
        // before it is previewed.
        std::ofstream(snapshot.files.back()) << "ID,Name\n" << i << ",x\n";
    }
    show(Tool::convert, makePreview(snapshot, previewCalls()));
    EXPECT_EQ(text("preview.summary"), "24 files to convert");
    // Only the first 20 files become cards, in the order listed, so row 19 is f20.csv.
    EXPECT_EQ(list()->model()->rowCount(), 20);
    EXPECT_EQ(row(19).title, "f20.csv");
}

} // namespace
} // namespace Corvalen::Testing
