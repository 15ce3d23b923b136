/*
 * Checks uniqueOutputName against a table of names and taken sets. A free name comes back
 * unchanged; otherwise the lowest free number from 2 up goes before the last extension. Taken
 * names match regardless of letter case.
 */
#include "model/UniqueOutputName.h"

#include <gtest/gtest.h>

namespace Corvalen {
namespace {

TEST(UniqueOutputName, TakesTheFirstFreeNumberComparingWithoutLetterCase) {
    struct Case {
        std::string name;
        std::set<std::string> taken;
        std::string expected;
    };
    // With only (3) taken, (2) is still free, so gaps are filled first.
    const std::vector<Case> cases = {
        {"Merged.xlsx", {}, "Merged.xlsx"},
        {"Merged.xlsx", {"other.xlsx"}, "Merged.xlsx"},
        {"Merged.xlsx", {"merged.xlsx"}, "Merged (2).xlsx"},
        {"Merged.xlsx", {"merged.xlsx", "merged (2).xlsx"}, "Merged (3).xlsx"},
        {"Merged.xlsx", {"merged.xlsx", "merged (3).xlsx"}, "Merged (2).xlsx"},
        {"ÄRGER.xlsx", {"ärger.xlsx"}, "ÄRGER (2).xlsx"},
        {"a.b.csv", {"a.b.csv"}, "a.b (2).csv"},
        {"Comparison", {"comparison"}, "Comparison (2)"},
        {".hidden", {".hidden"}, ".hidden (2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(uniqueOutputName(c.name, c.taken), c.expected) << c.name;
}

} // namespace
} // namespace Corvalen
