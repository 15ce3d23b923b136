/*
 * Checks how content left out of a result is named and reported. hyperlinkDropReason returns
 * nullopt for a link target that is kept, or a phrase naming the target's class. droppedPartPhrase
 * turns a part's relationship type into a phrase, and notCopiedMessage turns that phrase into a
 * sentence, so the phrases are the keys shared by these steps. TransformNotes::summaryNotes turns
 * a set of counters into notes with a severity, in a fixed order and with the right grammar.
 */
#include "output/LeftBehind.h"
#include "output/TransformNotes.h"
#include "workbook/RelType.h"

#include <gtest/gtest.h>

using namespace Corvalen;

namespace {

TEST(LeftBehind, HyperlinkTargetsAreKeptOrNamedByTheirClass) {
    // Paths of every kind, empty or blank targets and bare names taken as files share this phrase.
    // A target with an unaccepted scheme names that scheme lower-cased instead, so FTP: becomes
    // ftp: and C: becomes c:.
    const std::string files = "links to files and folders";
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"https://example.com/a?b", std::nullopt},
        {"MAILTO:someone@example.com", std::nullopt},
        {"  http://x.org  \n", std::nullopt},
        {"file:///etc/passwd", "links that start with file:"},
        {"C:\\Users\\me\\a.xlsx", "links that start with c:"},
        {"FTP://host/x", "links that start with ftp:"},
        {"\\\\server\\share\\a.doc", files},
        {"../report.xlsx", files},
        {"/home/me/a", files},
        {"", files},
        {"   ", files},
        {"example.com/path?q=1#f", std::nullopt},
        {"report.pdf", files},
        {"www.report.pdf", std::nullopt},
        {"b\xC3\xBC" "cher.de", files},
        {"1abc:def.com", files}, // a digit first: no scheme, and the colon is no host character
        {"1abc.com", std::nullopt},
        {"example.c", files},
        {"example.com/a\nb", files},
    };
    for (const auto& [target, expected] : cases) EXPECT_EQ(LeftBehind::hyperlinkDropReason(target), expected) << target;
    // Pins the number of entries fileLinkExtensions returns, so any change to that list must be
    // made here too.
    EXPECT_EQ(LeftBehind::fileLinkExtensions().size(), 50u);
}

TEST(LeftBehind, PartTypesBecomePhrasesAndPhrasesNotes) {
    // Types under this prefix that have no phrase of their own fall back to their last path
    // segment, as customXml shows.
    const std::string ecma = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // Several types share one phrase: threaded comments and persons, OLE objects and packages, and
    // all three kinds of control.
    const std::vector<std::pair<std::string, std::string>> phrases = {
        {std::string(RelType::pivotTable), "pivot tables"},
        {std::string(RelType::printerSettings), "printer settings"},
        {std::string(RelType::threadedComment), "threaded comments (the plain notes were kept)"},
        {std::string(RelType::person), "threaded comments (the plain notes were kept)"},
        {std::string(RelType::oleObject), "embedded objects"},
        {std::string(RelType::package), "embedded objects"},
        {std::string(RelType::activeXControl), "form controls"},
        {ecma + "control", "form controls"},  // as Excel writes an ActiveX control's
        {ecma + "ctrlProp", "form controls"}, // a form control's properties
        {"http://schemas.microsoft.com/office/2007/relationships/slicer", "slicers"},
        {"http://schemas.microsoft.com/office/2011/relationships/timeline", "timelines"},
        {ecma + "customProperty", "custom properties"},
        {ecma + "customXml", "a part of type customXml"},
    };
    for (const auto& [type, phrase] : phrases) EXPECT_EQ(LeftBehind::droppedPartPhrase(type), phrase) << type;

    // A phrase with no sentence of its own gets the generic Not copied sentence with a final
    // period.
    EXPECT_EQ(LeftBehind::notCopiedMessage("a part of type customXml"), "Not copied: a part of type customXml.");
    // The threaded-comment phrase yields an empty string rather than a sentence.
    EXPECT_EQ(LeftBehind::notCopiedMessage("threaded comments (the plain notes were kept)"), "");
    EXPECT_EQ(LeftBehind::notCopiedMessage("slicers"), LeftBehind::notCopiedMessage("timelines"));
    EXPECT_EQ(LeftBehind::notCopiedMessage("links that start with file:"),
              "Hyperlinks that start with file: were not copied, because they can open local files or other "
              "programs. Only web and mail links are kept.");
    EXPECT_EQ(LeftBehind::notCopiedMessage("printer settings"),
              "Printer settings were not copied (paper size and margins are kept).");
}

TEST(TransformNotes, CountersBecomeNotesInOrderWithTheirGrammar) {
    using S = ReportNote::Severity;
    // The six counters are listed in declaration order; from the cases below they count formulas,
    // merged ranges, data validation rules, conditional format ranges, hyperlinks and conditional
    // formatting rules.
    struct Case {
        SummaryCounters counters;
        bool acrossFiles;
        std::vector<TransformNotes::SummaryNote> expected;
    };
    // Shared middle of the formula sentence; only the count, noun and verb around it change
    // between the singular, plural and across-files forms.
    const std::string tail = " pointed at content that is not in the result (or at rows that went to other files) and ";
    // Zero and negative counters give no note. Across files a sentence reads Up to N ... in a
    // single file and takes the plural verb even for 1. Several counters give notes in the order
    // merged ranges, validation rules, format ranges, formatting rules.
    const std::vector<Case> cases = {
        {{}, false, {}},
        {{-1, -2, 0, 0, 0, 0}, false, {}},
        {{0, 0, 0, 0, 3, 0}, false, {{S::dropped, "3 hyperlink(s) were not copied."}}},
        {{1, 0, 0, 0, 0, 0}, false,
         {{S::converted, "1 formula" + tail + "was replaced by its last saved value. The numbers are the same today "
                                              "but will no longer update."}}},
        {{2, 0, 0, 0, 0, 0}, false,
         {{S::converted, "2 formulas" + tail + "were replaced by their last saved values. The numbers are the same "
                                               "today but will no longer update."}}},
        {{1, 0, 0, 0, 0, 0}, true,
         {{S::converted, "Up to 1 formula in a single file" + tail +
                             "were replaced by their last saved values. The numbers are the same today but will no "
                             "longer update."}}},
        {{0, 0, 0, 0, 0, 1}, true,
         {{S::dropped, "Up to 1 conditional formatting rule in a single file pointed at a sheet or cells that are not "
                       "in the result and were removed."}}},
        {{0, 2, 3, 4, 0, 1}, false,
         {{S::dropped, "2 merged range(s) no longer exist."},
          {S::dropped, "3 data validation rule(s) were not copied (their cells or the list they point at are not in "
                       "the result)."},
          {S::dropped, "4 conditional format range(s) no longer exist."},
          {S::dropped, "1 conditional formatting rule pointed at a sheet or cells that are not in the result and was "
                       "removed."}}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(TransformNotes::summaryNotes(cases[i].counters, cases[i].acrossFiles), cases[i].expected) << i;
    // The free function statsSummaryNotes gives the same notes as summaryNotes for the hyperlink
    // case.
    EXPECT_EQ(statsSummaryNotes(cases[2].counters, false), cases[2].expected);
}

} // namespace
