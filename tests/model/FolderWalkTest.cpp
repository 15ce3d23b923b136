// The folder walk on real folders built in each test.
#include "FakeFilePlatform.h"
#include "ModelTestSupport.h"

#include "model/CommandLineFiles.h"
#include "model/FileNameOrder.h"
#include "model/FolderWalk.h"
#include "model/UsableFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <thread>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace Corvalen::Testing {
namespace {

using Paths = std::vector<std::filesystem::path>;

// Runs one walk with a fresh, unset cancel flag. By default it uses the Linux platform, which has
// no placeholders.
CollectResult walk(const Paths& urls, const FolderFilter& filter = {},
                   std::shared_ptr<const FilePlatform> platform = linuxFilePlatform()) {
    CancelFlag flag;
    return collectFiles(urls, filter, flag, *platform);
}

// Keeps the order of the names, so expected lists compare as ordered vectors.
Paths under(const std::filesystem::path& root, const std::vector<std::string>& names) {
    Paths paths;
    for (const auto& name : names) paths.push_back(root / name);
    return paths;
}

// One table row: the files to create, the paths to walk, a change to the default filter, and the
// expected files, counts and open-in-Excel list.
struct WalkCase {
    const char* name;
    std::vector<std::string> make;  // files to create below the scratch folder
    std::vector<std::string> given; // what is dropped
    std::function<void(FolderFilter&)> options;
    std::vector<std::string> files;
    std::int64_t ignored = 0;
    std::int64_t legacy = 0;
    std::int64_t numbers = 0;
    std::vector<std::string> openInExcel;
};

TEST(FolderWalk, SortsOutWhatItFindsAsThePartsSay) {
    const auto none = [](FolderFilter&) {};
    // The rows expect several behaviours. A duplicated path collapses to one file. A lock file, or
    // a Numbers document given directly, is counted as ignored. An xls given directly is taken,
    // but inside a folder it is counted as legacy whatever the filter. A hidden file given
    // directly is taken. xlsb, pdf and extensionless names in a folder are ignored. Report.xlsx
    // and Book.xlsm are expected in openInExcel, but data.csv is not, despite its lock file.
    const std::vector<WalkCase> cases = {
        {"an empty list", {}, {}, none, {}},
        {"a file twice and its folder", {"d/a.csv"}, {"d/a.csv", "d/./a.csv", "d"}, none, {"d/a.csv"}},
        {"lock file given directly", {"~$Book.xlsx"}, {"~$Book.xlsx"}, none, {}, 1},
        {"old workbook given directly is taken", {"Book.xls"}, {"Book.xls"}, none, {"Book.xls"}},
        {"Numbers document given directly", {"Doc.numbers"}, {"Doc.numbers"}, none, {}, 1, 0, 1},
        {"hidden file given directly", {".hidden.csv"}, {".hidden.csv"}, none, {".hidden.csv"}},
        {"capitals in the extension", {"d/REPORT.XLSX", "d/notes.TXT"}, {"d"}, none, {"d/notes.TXT", "d/REPORT.XLSX"}},
        {"old workbook in a folder, whatever the filter", {"d/Book.xls"}, {"d"},
         [](FolderFilter& f) { f.xlsx = false; f.nameContains = "zzz"; }, {}, 0, 1},
        {"workbooks off", {"d/Book.xlsx", "d/a.csv"}, {"d"}, [](FolderFilter& f) { f.xlsx = false; }, {"d/a.csv"}, 1},
        {"delimited off", {"d/Book.xlsx", "d/a.csv"}, {"d"}, [](FolderFilter& f) { f.delimited = false; },
         {"d/Book.xlsx"}, 1},
        {"name filter with blanks around it", {"d/Sales 2026.csv", "d/Sales 2025.csv"}, {"d"},
         [](FolderFilter& f) { f.nameContains = " 2026\t"; }, {"d/Sales 2026.csv"}, 1},
        {"name filter ignores case", {"d/q1 report.xlsx", "d/q2 report.xlsx"}, {"d"},
         [](FolderFilter& f) { f.nameContains = "Q1"; }, {"d/q1 report.xlsx"}, 1},
        {"name filter in other scripts", {"d/Ärger.csv", "d/other.csv"}, {"d"},
         [](FolderFilter& f) { f.nameContains = "äR"; }, {"d/Ärger.csv"}, 1},
        {"hidden folder is not entered", {"d/.cache/a.csv", "d/.cache/b.txt", "d/.x.csv", "d/a.csv"}, {"d"}, none,
         {"d/a.csv"}},
        {"hidden items when shown", {"d/.cache/a.csv", "d/.DS_Store", "d/a.csv"}, {"d"},
         [](FolderFilter& f) { f.skipHidden = false; }, {"d/.cache/a.csv", "d/a.csv"}, 1},
        {"without subfolders", {"d/a.csv", "d/sub/b.csv", "d/sub/deeper/c.csv"}, {"d"},
         [](FolderFilter& f) { f.recursive = false; }, {"d/a.csv"}},
        {"nested folders with lock files",
         {"d/x/Report.xlsx", "d/x/~$port.xlsx", "d/x/y/Book.xlsm", "d/x/y/~$Book.xlsm", "d/x/y/data.csv",
          "d/x/y/~$data.csv", "d/z/Plain.xlsx"},
         {"d"}, none, {"d/x/Report.xlsx", "d/x/y/Book.xlsm", "d/x/y/data.csv", "d/z/Plain.xlsx"}, 3, 0, 0,
         {"d/x/Report.xlsx", "d/x/y/Book.xlsm"}},
        {"other kinds in folders", {"d/a.pdf", "d/b.numbers", "d/c", "d/d.xlsb", "d/e.csv"}, {"d"}, none, {"d/e.csv"},
         4, 0, 1},
        {"numeric name order", {"d/File 10.xlsx", "d/file 9.xlsx", "d/File 1.xlsx"}, {"d"}, none,
         {"d/File 1.xlsx", "d/file 9.xlsx", "d/File 10.xlsx"}},
        {"folders given together are walked in order and sorted once", {"b/z.csv", "a/y.csv"}, {"b", "a"}, none,
         {"a/y.csv", "b/z.csv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        for (const auto& name : c.make) touch(scratch / name);
        FolderFilter filter;
        // Each row only changes a default FolderFilter, so fields it does not touch keep their
        // defaults.
        c.options(filter);
        const auto result = walk(under(scratch.path(), c.given), filter);
        EXPECT_EQ(result.files, under(scratch.path(), c.files));
        EXPECT_EQ(result.ignored, c.ignored);
        EXPECT_EQ(result.legacyInFolders, c.legacy);
        EXPECT_EQ(result.ignoredNumbers, c.numbers);
        // Sorted before comparing, so the order of openInExcel itself is not checked.
        auto open = result.openInExcel;
        sortByFileNameOrder(open);
        EXPECT_EQ(open, under(scratch.path(), c.openInExcel));
        // No row makes placeholders or reaches a limit, so these three stay clear throughout.
        EXPECT_TRUE(result.cloudOnly.empty());
        EXPECT_FALSE(result.truncated);
        EXPECT_FALSE(result.cancelled);
    }
}

TEST(FolderWalk, PlaceholdersAndDatalessFilesGoToTheCloudList) {
    ScratchFolder scratch;
    const auto d = scratch / "d";
    // ".x.icloud" gives a name with no kind and ".notes.pdf.icloud" a PDF, both ignored.
    // ".old.xls.icloud" counts as legacy. "..icloud" is just a hidden file.
    for (const char* name : {".Book.xlsx.icloud", ".x.icloud", "..icloud", ".old.xls.icloud", ".notes.pdf.icloud",
                             ".Other 2025.csv.icloud", "here.csv", "away.xlsx"})
        touch(d / name);
    FakeFiles fake;
    fake.setDataless(d / "away.xlsx", true);

    FolderFilter filter;
    filter.nameContains = "";
    auto result = walk({d}, filter, fake.platform());
    EXPECT_EQ(result.files, Paths{d / "here.csv"});
    auto cloud = result.cloudOnly;
    sortByFileNameOrder(cloud);
    // Placeholders are listed under their real names without the dot and the suffix, beside the
    // dataless away.xlsx.
    EXPECT_EQ(cloud, (Paths{d / "away.xlsx", d / "Book.xlsx", d / "Other 2025.csv"}));
    EXPECT_EQ(result.legacyInFolders, 1);
    EXPECT_EQ(result.ignored, 2); // .x.icloud and the PDF; "..icloud" is hidden, not a placeholder

    // The name filter also applies to cloud files, so away.xlsx and Other 2025.csv drop out.
    filter.nameContains = "book";
    filter.xlsx = true;
    result = walk({d}, filter, fake.platform());
    EXPECT_EQ(result.cloudOnly, Paths{d / "Book.xlsx"});

    filter = FolderFilter();
    filter.skipHidden = false;
    result = walk({d}, filter, fake.platform());
    // With hidden files shown, the ignored count is 3: .x.icloud, the PDF and "..icloud".
    EXPECT_EQ(result.ignored, 3) << "..icloud is an ordinary file of no kind when hidden files are shown";

    // The Linux platform has no placeholders: they are hidden files like any other.
    result = walk({d});
    EXPECT_TRUE(result.cloudOnly.empty());
    // On Linux the placeholders are skipped as hidden, and away.xlsx is an ordinary file because
    // nothing marks it dataless.
    EXPECT_EQ(result.files, (Paths{d / "away.xlsx", d / "here.csv"}));
}

TEST(FolderWalk, OnlyRegularFilesAreTaken) {
    ScratchFolder scratch;
    const auto d = scratch / "d";
    std::filesystem::create_directories(d);
    touch(d / "real.csv");
    ASSERT_EQ(::mkfifo((d / "pipe.csv").c_str(), 0600), 0);
    ASSERT_TRUE(makeSocket(d / "sock.xlsx"));
    // Making a character device can fail without privileges, so it is tested only when it was
    // created.
    const bool device = ::mknod((d / "dev.txt").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    // A symlink to a device: followed, it leads to a file that is not regular.
    std::filesystem::create_symlink("/dev/null", d / "null.csv");

    // Inside a folder they are passed over without being counted.
    auto result = walk({d});
    EXPECT_EQ(result.files, Paths{d / "real.csv"});
    EXPECT_EQ(result.ignored, 0);

    // Given directly, each is refused and counted: a reader of it would block for ever.
    Paths given = {d / "pipe.csv", d / "sock.xlsx", d / "null.csv", d / "real.csv"};
    if (device) given.push_back(d / "dev.txt");
    result = walk(given);
    EXPECT_EQ(result.files, Paths{d / "real.csv"});
    // The expected count follows the list, so it holds whether or not the device exists.
    EXPECT_EQ(result.ignored, static_cast<std::int64_t>(given.size()) - 1);
}

TEST(FolderWalk, LinksAreNotFollowedInsideFoldersAndLoopsEnd) {
    ScratchFolder scratch;
    const auto d = scratch / "d";
    touch(d / "sub/a.csv");
    touch(scratch / "elsewhere/b.csv");
    // A link from inside d back to d itself, which would loop if it were followed.
    std::filesystem::create_directory_symlink(d, d / "sub/loop");
    std::filesystem::create_directory_symlink(scratch / "elsewhere", d / "away");
    std::filesystem::create_symlink(d / "sub/a.csv", d / "link.csv");
    // Two file links pointing at each other, so neither resolves.
    std::filesystem::create_symlink(scratch / "two.xlsx", scratch / "one.xlsx");
    std::filesystem::create_symlink(scratch / "one.xlsx", scratch / "two.xlsx");

    // Inside a folder, links to folders and files are skipped without being counted, so only the
    // real sub/a.csv is taken.
    auto result = walk({d});
    EXPECT_EQ(result.files, Paths{d / "sub/a.csv"});
    EXPECT_EQ(result.ignored, 0);

    // Given directly: a link to a folder is walked under its own name; a loop is refused.
    result = walk({d / "away", scratch / "one.xlsx"});
    // The file keeps the path under the link's name, d/away/b.csv, not its target's.
    EXPECT_EQ(result.files, Paths{d / "away/b.csv"});
    EXPECT_EQ(result.ignored, 1);
}

// One file on disk is taken once, by the first path that reaches it, however many lead there;
// two files with the same bytes are still two files.
TEST(FolderWalk, AFileReachedByTwoPathsIsTakenOnce) {
    ScratchFolder scratch;
    const auto in = scratch / "in", link = scratch / "link";
    touch(in / "a.xlsx");
    touch(in / "b.csv");
    // The copy has the same bytes but is a separate file, so the folder case below keeps it.
    std::filesystem::copy_file(in / "a.xlsx", in / "copy.xlsx");
    std::filesystem::create_directory_symlink(in, link);
    std::filesystem::create_directories(scratch / "other");
    std::filesystem::create_hard_link(in / "b.csv", scratch / "other/hard.csv");

    // In each row the first path to reach a file wins. A later path to the same file, by a linked
    // folder or a hard link, adds nothing.
    const struct {
        const char* name;
        Paths given;
        Paths files;
    } cases[] = {
        {"a file, then the same through a linked folder", {in / "a.xlsx", link / "a.xlsx"}, {in / "a.xlsx"}},
        {"the linked folder first", {link / "a.xlsx", in / "a.xlsx"}, {link / "a.xlsx"}},
        {"a folder and its link", {in, link}, {in / "a.xlsx", in / "b.csv", in / "copy.xlsx"}},
        {"a hard link", {in / "b.csv", scratch / "other/hard.csv"}, {in / "b.csv"}},
        {"a hard link inside a folder", {in / "b.csv", scratch / "other"}, {in / "b.csv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = walk(c.given);
        EXPECT_EQ(result.files, c.files);
        EXPECT_EQ(result.ignored, 0);
    }
}

TEST(FolderWalk, UnreadableFoldersAndVanishedFilesAreLeftOut) {
    ScratchFolder scratch;
    const auto d = scratch / "d";
    touch(d / "a.csv");
    touch(d / "locked/b.csv");
    touch(d / "locked/deeper/c.csv");
    touch(d / "open/e.csv");
    touch(scratch / "shut/f.csv");
    FakeFiles fake;
    // Opening these folders in the fake fails with EACCES.
    fake.refusedFolders = {d / "locked", scratch / "shut"};

    auto result = walk({d, scratch / "shut", scratch / "gone.csv"}, {}, fake.platform());
    // Neither locked nor its deeper subfolder is walked. The refused folder shut adds no files and
    // is not counted, while gone.csv makes the one ignored.
    EXPECT_EQ(result.files, (Paths{d / "a.csv", d / "open/e.csv"}));
    // A file that is not there any more is refused like any item that is not a regular file.
    EXPECT_EQ(result.ignored, 1);
}

TEST(FolderWalk, NamesThatAreNotUTF8KeepTheirBytes) {
    ScratchFolder scratch;
    const std::string bad = std::string("bad\xff\xfe name") + ".csv";
    const auto d = scratch / "d";
    touch(d / bad);
    touch(d / "ok.csv");
    touch(scratch / (std::string("top\xc3(.xlsx")));

    auto result = walk({d, scratch / std::string("top\xc3(.xlsx")});
    ASSERT_EQ(result.files.size(), 3u);
    std::set<std::string> names;
    for (const auto& file : result.files) {
        // native() compares raw bytes, so a name that is not valid UTF-8 is checked unchanged.
        names.insert(file.filename().native());
        EXPECT_TRUE(std::filesystem::exists(file)) << "the path must still lead to the file";
    }
    EXPECT_EQ(names, (std::set<std::string>{bad, "ok.csv", std::string("top\xc3(.xlsx")}));

    FolderFilter filter;
    // The case-insensitive match still finds "bad" in a name whose later bytes are not valid
    // UTF-8.
    filter.nameContains = "BAD";
    result = walk({d}, filter);
    EXPECT_EQ(result.files, Paths{d / bad});
    // Qt cannot name these files to remove them.
    std::filesystem::remove_all(d);
    std::filesystem::remove(scratch / std::string("top\xc3(.xlsx"));
}

TEST(FolderWalk, StopsTakingFilesAtItsLimitButCountsEverythingElse) {
    ScratchFolder scratch;
    const auto d = scratch / "d";
    std::filesystem::create_directories(d);
    // 5001 files against the default limit: the expected 5000 files and the truncated flag show
    // that the limit is 5000.
    for (int i = 0; i < 5001; ++i) touch(d / ("f" + std::to_string(i) + ".csv"), "");
    // The z subfolder is reached after the limit, but its PDF, old workbook and dataless file are
    // still counted.
    touch(d / "z/notes.pdf");
    touch(d / "z/old.xls");
    FakeFiles fake;
    touch(d / "z/away.xlsx");
    fake.setDataless(d / "z/away.xlsx", true);

    const auto result = walk({d}, {}, fake.platform());
    EXPECT_EQ(result.files.size(), 5000u);
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(result.ignored, 1);
    EXPECT_EQ(result.legacyInFolders, 1);
    EXPECT_EQ(result.cloudOnly, Paths{d / "z/away.xlsx"});

    FolderFilter small;
    small.maxFiles = 3;
    // The limit also applies to files given directly: of four, the first three are kept.
    const auto limited = walk({d / "f1.csv", d / "f2.csv", d / "f3.csv", d / "f4.csv"}, small);
    EXPECT_EQ(limited.files, (Paths{d / "f1.csv", d / "f2.csv", d / "f3.csv"}));
    EXPECT_TRUE(limited.truncated);
}

TEST(FolderWalk, StopsTheWholeWalkPastOneHundredThousandEntries) {
    ScratchFolder scratch;
    const auto d = scratch / "d";
    std::filesystem::create_directories(d);
    for (int i = 0; i < maxWalkEntries + 1; ++i) {
        // Each entry is an empty file with no extension, so the walk counts each one it looks at
        // as ignored.
        const int fd = ::open((d / ("e" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    touch(scratch / "after/a.csv");
    const auto result = walk({d, scratch / "after", scratch / "after/a.csv"});
    EXPECT_TRUE(result.truncated);
    // Exactly maxWalkEntries are counted, so the entry that crossed the limit is not.
    EXPECT_EQ(result.ignored, maxWalkEntries) << "the entry that went over is not looked at";
    // The walk stops entirely: the folder and file given after d are not walked.
    EXPECT_TRUE(result.files.empty()) << "URLs after the folder are not walked";
}

TEST(FolderWalk, ACancelledWalkReturnsWhatItHad) {
    ScratchFolder scratch;
    touch(scratch / "a.csv");
    const auto d = scratch / "d";
    // 600 files spread evenly over sub0, sub1 and sub2, 200 in each.
    for (int i = 0; i < 600; ++i) touch(d / ("sub" + std::to_string(i % 3)) / ("f" + std::to_string(i) + ".csv"), "");

    CancelFlag before;
    before.set();
    auto result = collectFiles({scratch / "a.csv", d}, {}, before, *linuxFilePlatform());
    EXPECT_TRUE(result.cancelled);
    // A flag set before the start stops everything, even a.csv given first.
    EXPECT_TRUE(result.files.empty());

    // Set while the walk is inside the folder: it stops at the next 256th entry.
    CancelFlag during;
    FakeFiles fake;
    // The flag is set when sub1 is opened, after a.csv and some files have been taken.
    fake.onOpenFolder = [&](const std::filesystem::path& folder) {
        if (folder.filename() == "sub1") during.set();
    };
    result = collectFiles({scratch / "a.csv", d}, {}, during, *fake.platform());
    EXPECT_TRUE(result.cancelled);
    // Fewer than all 601 files, but at least one.
    EXPECT_LT(result.files.size(), 601u);
    EXPECT_GE(result.files.size(), 1u);
    // The comparator is true only when sortByFileNameOrder puts a strictly before b, so this
    // checks that the partial result is still in name order.
    EXPECT_TRUE(std::is_sorted(result.files.begin(), result.files.end(), [](auto& a, auto& b) {
        Paths pair{b, a};
        sortByFileNameOrder(pair);
        return pair.front() == a && a != b;
    }));
}

TEST(FolderWalk, SeveralRequestsShareOneSeenSetAndOneLimit) {
    ScratchFolder scratch;
    touch(scratch / "d/a.csv");
    touch(scratch / "d/b.xlsx");
    touch(scratch / "e/c.csv");
    FolderFilter onlyCSV;
    onlyCSV.xlsx = false;
    FolderFilter two;
    two.maxFiles = 2;
    CancelFlag flag;
    const auto result =
        collectFiles(std::vector<ScanRequest>{{{scratch / "d"}, onlyCSV}, {{scratch / "d", scratch / "e"}, two}}, flag,
                     *linuxFilePlatform());
    // The first request takes only a.csv and counts b.xlsx as ignored. The second sees a.csv again
    // without counting it, then takes b.xlsx, which fills the shared limit of 2, so e/c.csv is cut
    // off.
    EXPECT_EQ(result.files, (Paths{scratch / "d/a.csv", scratch / "d/b.xlsx"}));
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(result.ignored, 1); // b.xlsx in the first request
}

TEST(FolderWalk, PathsAreStandardized) {
    // Dot and dot-dot parts and the trailing slash are removed.
    EXPECT_EQ(standardized("/a/./b/../c/"), std::filesystem::path("/a/c"));
    EXPECT_EQ(standardized("/"), std::filesystem::path("/"));
    // A relative path becomes absolute.
    EXPECT_TRUE(standardized("rel/x.csv").is_absolute());
}

// The whole corpus, walked with its subfolders, against a listing sorted out on its own.
TEST(FolderWalk, TheCorpusGivesItsSpreadsheets) {
    // The walk hands back standardized paths; the build may name the corpus with "..".
    const std::filesystem::path corpus = standardized(CORVALEN_CORPUS_DIR);
    if (corpus.empty() || !std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus folder";
    std::set<std::filesystem::path> expected;
    std::int64_t legacy = 0, ignored = 0;
    // An independent listing using the standard library to compute what the walk should return.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        // is_regular_file follows links, so the is_symlink check is needed to leave out links to
        // files.
        if (!entry.is_regular_file() || entry.is_symlink()) continue;
        const auto name = entry.path().filename().string();
        if (name.front() == '.') continue;
        const auto extension = lowerExtension(entry.path());
        // The lock-file test comes first, so a "~$" name with an xls extension counts as ignored,
        // not legacy.
        if (name.starts_with("~$")) ++ignored;
        else if (extension == "xls") ++legacy;
        else if (isWorkbookExtension(extension) || isDelimitedExtension(extension)) expected.insert(entry.path());
        else ++ignored;
    }
    const auto result = walk({corpus});
    EXPECT_EQ(std::set<std::filesystem::path>(result.files.begin(), result.files.end()), expected);
    // The size check catches duplicates that the set comparison would hide.
    EXPECT_EQ(result.files.size(), expected.size());
    EXPECT_EQ(result.legacyInFolders, legacy);
    EXPECT_EQ(result.ignored, ignored);
    EXPECT_FALSE(result.truncated);
}

TEST(CommandLineFiles, AreMadeAbsoluteAndKeepTheirBytes) {
    const std::string odd = "b\xff.csv";
    const char* argv[] = {"corvalen", "/tmp/./a.xlsx", "", "rel/x.csv", odd.c_str()};
    // argv[0] is skipped and the empty argument is dropped. The dot part is removed, relative
    // paths are joined to the current folder, and the odd bytes are kept.
    const auto files = commandLineFiles(5, argv);
    const auto here = std::filesystem::current_path();
    EXPECT_EQ(files, (Paths{"/tmp/a.xlsx", here / "rel/x.csv", here / odd}));
    // An argc of 1 holds only the program name, so there are no files.
    EXPECT_TRUE(commandLineFiles(1, argv).empty());
}

TEST(FolderFilter, SavedReadsTheFourKeysTrueWhenAbsent) {
    ScratchFolder scratch;
    auto defaults = UserDefaults::inFile(QString::fromStdString((scratch / "s.ini").string()));
    EXPECT_EQ(FolderFilter::saved(*defaults), FolderFilter());
    // Member pointers let one loop turn each field off in turn.
    const std::vector<std::pair<QString, bool FolderFilter::*>> keys = {
        {"folders.recursive", &FolderFilter::recursive},
        {"folders.workbooks", &FolderFilter::xlsx},
        {"folders.delimited", &FolderFilter::delimited},
        {"folders.skipHidden", &FolderFilter::skipHidden},
    };
    for (const auto& [key, field] : keys) {
        SCOPED_TRACE(key.toStdString());
        defaults->setBool(key, false);
        FolderFilter expected;
        expected.*field = false;
        EXPECT_EQ(FolderFilter::saved(*defaults), expected);
        defaults->setBool(key, true);
        EXPECT_EQ(FolderFilter::saved(*defaults), FolderFilter());
        // Removing the key returns to its absent state before the next key is tested.
        defaults->remove(key);
    }
}

TEST(FileNameOrder, CaseInsensitiveWithNumbersByValue) {
    Paths paths = {"/f/file10.xlsx", "/f/B.csv", "/f/file2.xlsx", "/f/a.csv", "/g/a.csv", "/f/File 1.xlsx"};
    sortByFileNameOrder(paths);
    EXPECT_EQ(paths, (Paths{"/f/a.csv", "/f/B.csv", "/f/File 1.xlsx", "/f/file2.xlsx", "/f/file10.xlsx", "/g/a.csv"}));
}

} // namespace
} // namespace Corvalen::Testing
