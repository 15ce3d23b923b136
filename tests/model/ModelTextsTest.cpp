/*
 * Checks two text helpers of the model: the headline of a finished report, and whether a find
 * pattern compiles as a regular expression.
 */
#include "model/ModelTexts.h"

#include <gtest/gtest.h>

using namespace Corvalen;

TEST(ModelTexts, ReportHeadlines) {
    auto report = [](std::string summary, std::vector<NoteSeverity> severities) {
        OperationReport r("Merge");
        r.summary = std::move(summary);
        // The notes' file names follow their index: f0.xlsx, f1.xlsx and so on.
        for (std::size_t i = 0; i < severities.size(); ++i)
            r.notes.push_back(ReportNote{severities[i], "f" + std::to_string(i) + ".xlsx", std::nullopt, "note"});
        return r;
    };
    // An empty summary reads "Done.". Only dropped and warning notes are counted, as "1 thing" or
    // "N things", while info and converted notes are not.
    const std::vector<std::pair<OperationReport, std::string>> cases = {
        {report("", {}), "Done."},
        {report("Merged 3 files.", {}), "Merged 3 files."},
        {report("Merged 3 files.", {NoteSeverity::dropped, NoteSeverity::warning, NoteSeverity::info}),
         "Merged 3 files. 2 things to check below."},
        {report("Merged 3 files.", {NoteSeverity::warning, NoteSeverity::converted}),
         "Merged 3 files. 1 thing to check below."},
        {report("", {NoteSeverity::dropped}), "Done. 1 thing to check below."},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(reportHeadline(input), expected);
}

TEST(ModelTexts, FindPatterns) {
    EXPECT_TRUE(findPatternCompiles("a+b"));
    EXPECT_TRUE(findPatternCompiles("(\\d{3})-\\1"));
    // A pattern made of non-ASCII UTF-8 bytes compiles as well.
    EXPECT_TRUE(findPatternCompiles("\xC3\xA9t\xC3\xA9"));
    // An open group, an open bracket and a leading quantifier each fail to compile.
    EXPECT_FALSE(findPatternCompiles("("));
    EXPECT_FALSE(findPatternCompiles("[a-"));
    EXPECT_FALSE(findPatternCompiles("*x"));
}
