// The output folder may not be an input's folder, judged by folder identity; and the names outputs
// get beside the names already taken.
#include "ModelTestSupport.h"

#include "model/OutputFolderCheck.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace Corvalen;
using namespace Corvalen::Testing;
namespace fs = std::filesystem;

namespace {

// The stub ignores the path and always returns the fixed answer, so each case pins the volume's
// case rule instead of probing the disk.
CaseSensitivity answering(std::optional<bool> answer) {
    return [answer](const fs::path&) { return answer; };
}

// Expected messages are built as "This folder holds \"" plus the file name plus this tail, e.g.
// "This folder holds \"q.csv" + conflictIn.
const std::string conflictIn = "\". Choose a different folder: Corvalen never writes next to your originals.";

} // namespace

// Two paths count as one folder when their folderIdentityKey values are equal: links, dot
// components and trailing separators resolve, and case is folded unless the volume answers
// case-sensitive.
TEST(FolderIdentity, SameFolderThroughLinksDotsAndCase) {
    ScratchFolder scratch;
    const fs::path real = scratch / "Real";
    fs::create_directories(real / "Sub");
    fs::create_directory_symlink(real, scratch / "link");
    const auto insensitive = answering(false), sensitive = answering(true), silent = answering(std::nullopt);
    // Each case names itself, gives both paths, the volume answer used for both, and whether they
    // should match.
    struct Case {
        std::string name;
        fs::path a, b;
        CaseSensitivity volume;
        bool same;
    };
    const std::vector<Case> cases = {
        {"a symbolic link", scratch / "link", real, sensitive, true},
        {"a double-dot component", real / "Sub" / ".." , real, sensitive, true},
        {"a single-dot component and a trailing slash", real / "." / "Sub" / "", real / "Sub", sensitive, true},
        {"a link and a double dot together", scratch / "link" / "Sub" / "..", real, sensitive, true},
        {"a folder that does not exist, under a link", scratch / "link" / "Later", real / "Later", sensitive, true},
        {"another case on a case-insensitive volume", scratch / "REAL", real, insensitive, true},
        {"another case when the volume does not say", scratch / "real", real, silent, true},
        {"another case on a case-sensitive volume", scratch / "real", real, sensitive, false},
        {"a different folder", real / "Sub", real, insensitive, false},
    };
    // Both keys are taken with the same volume answer, so only the paths differ.
    for (const auto& c : cases)
        EXPECT_EQ(folderIdentityKey(c.a, c.volume) == folderIdentityKey(c.b, c.volume), c.same) << c.name;
}

TEST(FolderIdentity, ThisMachinesVolumesAnswerForPathsNotYetMade) {
    ScratchFolder scratch;
    // Scratch folders live on a case-sensitive Linux file system; a path below that does not exist
    // yet is answered by its nearest existing folder.
    EXPECT_EQ(volumeIsCaseSensitive(scratch.path()), std::optional<bool>(true));
    // The path below the scratch folder does not exist; the answer still comes back true.
    EXPECT_EQ(volumeIsCaseSensitive(scratch / "not" / "yet"), std::optional<bool>(true));
}

// nullopt when no folder or no inputs; otherwise the message names the first input in list order
// whose own folder is the output folder, so files in a subfolder or a parent folder do not
// conflict.
TEST(OutputFolderConflict, NamesTheFirstInputInTheFolderInListOrder) {
    ScratchFolder scratch;
    const fs::path in = scratch / "in", other = scratch / "other";
    fs::create_directories(in / "deeper");
    fs::create_directories(other);
    fs::create_directory_symlink(in, scratch / "alias");
    const auto sensitive = answering(true), insensitive = answering(false);
    struct Case {
        std::string name;
        std::optional<fs::path> folder;
        std::vector<fs::path> inputs;
        CaseSensitivity volume;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"no folder", std::nullopt, {in / "a.xlsx"}, sensitive, std::nullopt},
        {"no inputs", in, {}, sensitive, std::nullopt},
        {"the first in list order, not by name", in, {other / "x.xlsx", in / "b.xlsx", in / "a.xlsx"}, sensitive,
         "This folder holds \"b.xlsx" + conflictIn},
        {"through a link", scratch / "alias", {in / "q.csv"}, sensitive, "This folder holds \"q.csv" + conflictIn},
        {"an input reached through a link", in, {scratch / "alias" / "q.csv"}, sensitive,
         "This folder holds \"q.csv" + conflictIn},
        {"through a double dot", in / "deeper" / "..", {in / "q.csv"}, sensitive,
         "This folder holds \"q.csv" + conflictIn},
        {"another case, case-insensitive", scratch / "IN", {in / "q.csv"}, insensitive,
         "This folder holds \"q.csv" + conflictIn},
        {"another case, case-sensitive", scratch / "IN", {in / "q.csv"}, sensitive, std::nullopt},
        {"an input in a subfolder", in, {in / "deeper" / "q.csv"}, sensitive, std::nullopt},
        {"the parent of the inputs' folder", scratch.path(), {in / "q.csv"}, sensitive, std::nullopt},
    };
    // The case name is streamed so a failing row identifies itself.
    for (const auto& c : cases) EXPECT_EQ(outputFolderConflict(c.folder, c.inputs, c.volume), c.expected) << c.name;
}

// The taken set holds lower-cased names and the match ignores case; numbering starts at 2 and
// takes the lowest free number, so with merged.xlsx and merged (3).xlsx taken the result is Merged
// (2).xlsx.
TEST(UniqueOutputName, TakesTheFirstFreeNumber) {
    struct Case {
        std::string name;
        std::set<std::string> taken;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Merged.xlsx", {"merged.xlsx", "merged (2).xlsx"}, "Merged (3).xlsx"},
        {"Report", {"report"}, "Report (2)"},
        {"Merged.xlsx", {"other.xlsx", "merged"}, "Merged.xlsx"},
        {"Merged.xlsx", {}, "Merged.xlsx"},
        {"Merged.xlsx", {"merged.xlsx", "merged (3).xlsx"}, "Merged (2).xlsx"},
        {"Q1.Sales.CSV", {"q1.sales.csv"}, "Q1.Sales (2).CSV"},
        {"\xC3\x9C" "bersicht.xlsx", {"\xC3\xBC" "bersicht.xlsx"}, "\xC3\x9C" "bersicht (2).xlsx"},
        {".hidden", {".hidden"}, ".hidden (2)"},
        {"Trailing.", {"trailing."}, "Trailing. (2)"},
    };
    // The number goes before the last extension (Q1.Sales.CSV gives Q1.Sales (2).CSV), while
    // ".hidden" and "Trailing." get it at the end.
    for (const auto& c : cases) EXPECT_EQ(uniqueOutputName(c.name, c.taken), c.expected) << c.name;
}
