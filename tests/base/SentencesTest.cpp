// Sentences composed from a reason's parts, with names that hold ". ", a final stop, quotes,
// brackets, control characters and words of the reasons: each name stays one name, is named once,
// and the reason keeps its words and its advice.
#include "base/Sentences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Corvalen;
using Sentences::Reason;

namespace {

// The replacement character as UTF-8, which is how a name's control characters are shown.
const std::string fffd = "\xEF\xBF\xBD";

// Some names read like words the sentences use ("header", "matches", "The file"). Others hold ".
// ", end in a stop, or contain quotes or brackets. Code that split or searched a sentence on such
// text would get one of these cases wrong.
const std::vector<std::string>& trickyNames() {
    static const std::vector<std::string> names = {
        "a.xlsx",         "header",  "matches", "options",        "worksheets", "no matches", "its sheets",
        "Q1. Sales.xlsx", "Totals.", "x\"y. Z", "(draft) b.xlsx", "a) b. C",    "Budget 2024", "The file",
    };
    return names;
}

} // namespace

// When namesFile is false, aboutFile puts the reason after the name, joined with ": " or, when its
// third argument is true, in brackets. The reason's first capital is lowered, and a stop is added
// only if the text lacks one, placed after the closing bracket. Advice follows after a space. For
// example, "The sheet … cells." becomes "name (the sheet … cells). Split it first."
TEST(Sentences, AReasonThatDoesNotNameItsFileFollowsTheName) {
    const Reason clauseOnly{"it has no worksheets"};
    const Reason withAdvice{"The sheet \"Q1. Sales\" has more than 10 cells.", "Split it first."};
    for (const std::string& name : trickyNames()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Sentences::aboutFile(name, clauseOnly), name + ": it has no worksheets.");
        EXPECT_EQ(Sentences::aboutFile(name, clauseOnly, true), name + " (it has no worksheets).");
        EXPECT_EQ(Sentences::labelled("Skipped", name, clauseOnly), "Skipped " + name + ": it has no worksheets.");
        EXPECT_EQ(Sentences::aboutFile(name, withAdvice),
                  name + ": the sheet \"Q1. Sales\" has more than 10 cells. Split it first.");
        EXPECT_EQ(Sentences::aboutFile(name, withAdvice, true),
                  name + " (the sheet \"Q1. Sales\" has more than 10 cells). Split it first.");
        EXPECT_EQ(Sentences::labelled("skipped", name, withAdvice),
                  "skipped " + name + ": the sheet \"Q1. Sales\" has more than 10 cells. Split it first.");
    }
}

// Also when the name ends the reason right before its stop ("… read a.csv.").
TEST(Sentences, AReasonThatNamesItsFileStandsAsItIs) {
    // When namesFile is true the sentence already names its file. aboutFile returns it unchanged
    // in both forms, and labelled only puts "Label: " in front without repeating the name.
    for (const std::string& name : trickyNames()) {
        SCOPED_TRACE(name);
        const Reason endsInName{"Corvalen could not read " + name + ".", "Check that it still exists.", true};
        const std::string sentence = "Corvalen could not read " + name + ". Check that it still exists.";
        EXPECT_EQ(Sentences::aboutFile(name, endsInName), sentence);
        EXPECT_EQ(Sentences::aboutFile(name, endsInName, true), sentence);
        EXPECT_EQ(Sentences::labelled("Skipped", name, endsInName), "Skipped: " + sentence);

        // aboutItsFile puts the name before the given rest and sets namesFile. The final stop is
        // added when the sentence is written, not stored in the text.
        const Reason startsWithName = Sentences::aboutItsFile(name, " is empty: there is nothing in it to convert");
        EXPECT_EQ(startsWithName, (Reason{name + " is empty: there is nothing in it to convert", {}, true}));
        EXPECT_EQ(Sentences::aboutFile(name, startsWithName, true), name + " is empty: there is nothing in it to convert.");
        EXPECT_EQ(Sentences::labelled("skipped", name, startsWithName),
                  "skipped: " + name + " is empty: there is nothing in it to convert.");
    }
}

// A line feed or another control character in a name never breaks a line or hides text.
TEST(Sentences, NamesAreShownAsEverySentenceShowsThem) {
    const std::string name = "a\nb\x01.csv";
    const std::string shown = "a" + fffd + "b" + fffd + ".csv";
    EXPECT_EQ(Sentences::aboutFile(name, {"it is empty"}), shown + ": it is empty.");
    EXPECT_EQ(Sentences::aboutFile(name, {"it is empty"}, true), shown + " (it is empty).");
    EXPECT_EQ(Sentences::labelled("Skipped", name, {"it is empty"}), "Skipped " + shown + ": it is empty.");
    // An empty reason leaves the shown name and a stop, with no dangling ": ".
    EXPECT_EQ(Sentences::aboutFile(name, {}), shown + ".");
    EXPECT_EQ(Sentences::aboutItsFile(name, " is a text file.").text, shown + " is a text file.");
    // quoted() cleans the text inside the quotes, and a final stop stays inside them as part of
    // the name.
    EXPECT_EQ(Sentences::quoted("Q1\tSales"), "\"Q1" + fffd + "Sales\"");
    EXPECT_EQ(Sentences::quoted("Totals."), "\"Totals.\"");
}

// wrapped() puts the reason after the head as a clause with its first capital lowered and one
// final stop. Then comes the reason's own advice if it has one, otherwise the general advice. A
// reason starting with a quote keeps its text as written. An empty reason drops the head's ": "
// and ends the sentence at the head.
TEST(Sentences, AWrappedReasonIsAClauseAfterItsHeadThenOneAdvice) {
    const std::string head = "The result could not be saved: ";
    const std::string general = "Choose another output folder.";
    const struct {
        Reason inner;
        std::string sentence;
    } cases[] = {
        {{"the disk is full"}, head + "the disk is full. " + general},
        {{"the disk is full."}, head + "the disk is full. " + general},
        // The reason's own advice stands in for the general one.
        {{"The folder path is too long.", "Choose a folder closer to the top of the disk."},
         head + "the folder path is too long. Choose a folder closer to the top of the disk."},
        // A name in the reason stays whole, whatever it holds.
        {{"\"x\"y. Z\" is not a folder"}, head + "\"x\"y. Z\" is not a folder. " + general},
        {{"\"Totals.\" is not a folder"}, head + "\"Totals.\" is not a folder. " + general},
        {{"\"a (b. C\" is not writable because you do not have permission"},
         head + "\"a (b. C\" is not writable because you do not have permission. " + general},
        {{"Excel holds the file open"}, head + "Excel holds the file open. " + general},
        {{"CSV files cannot hold it"}, head + "CSV files cannot hold it. " + general},
        // Nothing to wrap: the head ends the sentence.
        {{""}, "The result could not be saved. " + general},
    };
    for (const auto& c : cases) EXPECT_EQ(Sentences::wrapped(head, c.inner, general), c.sentence) << c.inner.text;
    // With no general advice nothing follows the clause. Even a one-word reason has its first
    // letter lowered.
    EXPECT_EQ(Sentences::wrapped("Left out: ", {"Why"}), "Left out: why.");
}

// whole() joins text and advice with one space and adds no stop, so {"no matches"} stays "no
// matches".
TEST(Sentences, AReasonAsWrittenIsItsTextThenItsAdvice) {
    EXPECT_EQ(Sentences::whole({"no matches"}), "no matches");
    EXPECT_EQ(Sentences::whole({"a.csv is a text file.", "Convert it first.", true}),
              "a.csv is a text file. Convert it first.");
}
