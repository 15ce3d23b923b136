/*
 * Gives PreviewFixture tests a model wired either to the real preview calls or to a FakePreviews
 * set of lambdas. Each fake records a PreviewCall under a mutex, tracks how many calls overlap,
 * and then runs the shared behaviour hook. Tests can therefore make single calls block or throw,
 * and read the calls back later through count and all. writeWorkbook builds xlsx files from
 * TestSheet rows for the real previews. TearDown destroys the model before the fakes it captured.
 */
#pragma once
// Fakes of the engine's previews and header reads that record what they were asked and can block,
// throw or answer per call; a small workbook writer for real previews; and a model made with them.
#include "ModelFixture.h"

#include "model/MakePreview.h"
#include "support/WorkbookPackage.h"

#include <atomic>
#include <mutex>

namespace Corvalen {
// Gives gtest a readable form of SheetFile in failure messages, as file, sheet and base.
inline void PrintTo(const SheetFile& s, std::ostream* os) {
    *os << "(" << s.file << ", " << s.sheet << ", " << s.base << ")";
}
} // namespace Corvalen

namespace Corvalen::Testing {

// One call of a fake preview or header read.
struct PreviewCall {
    // The fake entry's name, which count matches against.
    std::string operation;
    std::vector<std::filesystem::path> inputs;
    std::vector<std::int64_t> numbers; // rows, matches, columns, header rows: the call's counts
    // Set by splitRows and headerColumns; compareColumns sets it to the first file's sheet only.
    std::optional<std::string> sheet;
    std::optional<std::string> text;   // Find's text
};

struct FakePreviews {
    // Guards calls only; running and mostAtOnce are atomics used without it.
    std::mutex lock;
    std::vector<PreviewCall> calls;
    // Calls currently inside behaviour. mostAtOnce keeps the highest value seen, so a test can
    // check how many previews overlapped.
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    // Runs inside every call, after it is recorded; may block or throw.
    std::function<void(const PreviewCall&, const RunControl&)> behaviour = [](const PreviewCall&, const RunControl&) {};
    // Answer to headerColumns, by default the two entries ID and Name with numbers 1 and 2.
    std::function<std::vector<ColumnInfo>(const PreviewCall&)> columns = [](const PreviewCall&) {
        return std::vector<ColumnInfo>{{1, "ID"}, {2, "Name"}};
    };
    // Answer to compareColumns, empty by default.
    std::function<std::optional<std::int64_t>(const PreviewCall&)> key = [](const PreviewCall&) {
        return std::optional<std::int64_t>();
    };

    // Counts recorded calls with the given name under the lock, since preview jobs may record
    // while a test reads.
    std::size_t count(const std::string& operation) {
        std::lock_guard g(lock);
        return std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.operation == operation; });
    }
    // Returns a copy, so the caller can read it while more calls arrive.
    std::vector<PreviewCall> all() {
        std::lock_guard g(lock);
        return calls;
    }

    // The call is stored before behaviour runs, so a test sees it even when behaviour blocks or
    // throws.
    void record(PreviewCall call, const RunControl& control) {
        {
            std::lock_guard g(lock);
            calls.push_back(call);
        }
        // Raises mostAtOnce to now by compare-exchange. A failed exchange reloads most, and the
        // loop ends once the stored value is at least now.
        const int now = ++running;
        int most = mostAtOnce.load();
        while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
        }
        // Leave's destructor lowers running when record exits, whether behaviour returns or
        // throws.
        struct Leave {
            std::atomic<int>& n;
            ~Leave() { --n; }
        } leave{running};
        behaviour(call, control);
    }

    // Each lambda captures this, so this FakePreviews must outlive every job that can call it.
    // PreviewFixture ensures that by sharing ownership and resetting the model first.
    PreviewCalls calls_() {
        PreviewCalls e;
        const RunControl none;
        // Merge is given no RunControl, so behaviour sees a default one rather than a job's.
        e.previewMerge = [this, none](auto& in, auto&) {
            record({"merge", in}, none);
            return MergePreview{};
        };
        e.previewStack = [this](auto& in, auto&, std::int64_t rows, auto& c) {
            record({"stack", in, {rows}}, c);
            return StackPreview{};
        };
        e.previewSplitRows = [this](auto& in, auto& o, std::int64_t rows, auto& c) {
            record({"splitRows", in, {rows, o.headerRows}, o.sheet}, c);
            return SplitRowsPreview{};
        };
        e.previewCompare = [this](auto& a, auto& b, auto& o, std::int64_t rows, auto& c) {
            // Both files go into inputs, a before b.
            record({"compare", {a, b}, {rows, o.headerRows}}, c);
            return CompareResult{};
        };
        e.previewClean = [this](auto& in, auto& o, std::int64_t rows, auto& c) {
            PreviewCall call{"clean", in, {rows}};
            // Chosen sheets, if any, are recorded as comma-joined text.
            if (o.sheets) call.text = describeSheets(*o.sheets);
            record(call, c);
            return CleanPreview{};
        };
        // listed and rows are recorded in that order, and totalMatches is the size of the find
        // text.
        e.previewFind = [this](auto& in, auto& o, std::int64_t listed, std::int64_t rows, auto& c) {
            record({"find", in, {listed, rows}, std::nullopt, o.find}, c);
            FindPreview preview;
            preview.totalMatches = static_cast<std::int64_t>(o.find.size());
            return preview;
        };
        e.previewCSV = [this](auto& file, auto, auto delimiter, std::size_t rows, auto& c) {
            // A missing delimiter is recorded as -1.
            record({"csv", {file}, {static_cast<std::int64_t>(rows), delimiter ? *delimiter : -1}}, c);
            CSVPreview preview;
            // Only the file name goes into the preview, not its folder.
            preview.file = file.filename().string();
            return preview;
        };
        e.headerColumns = [this](auto& file, auto& sheet, std::int64_t row, std::int64_t limit, auto& c) {
            PreviewCall call{"headerColumns", {file}, {row, limit}, sheet};
            record(call, c);
            // The columns hook answers after behaviour has run.
            return columns(call);
        };
        e.compareColumns = [this](auto& a, auto& b, auto& sheetA, auto&, std::int64_t rows, std::int64_t maxRows,
                                  auto& c) {
            PreviewCall call{"compareColumns", {a, b}, {rows, maxRows}, sheetA};
            record(call, c);
            return key(call);
        };
        return e;
    }

    // Joins in iteration order, so a std::set gives sorted names, for example "A,B".
    template <class Set> static std::string describeSheets(const Set& sheets) {
        std::string text;
        for (const auto& s : sheets) text += (text.empty() ? "" : ",") + s;
        return text;
    }
};

// One sheet of a test workbook: a worksheet with inline-string rows, or a chart sheet.
struct TestSheet {
    std::string name;
    // Any state other than "visible" is written as a state attribute on the sheet entry.
    std::string state = "visible";
    std::vector<std::vector<std::string>> rows;
    bool chart = false;
};

// Turns a zero-based index into column letters in bijective base 26: 0 gives A and 25 gives Z. For
// 26, n is 27, giving A, then (27-1)/26 is 1, giving another A, so the result is AA.
inline std::string columnLetters(std::size_t index) {
    std::string letters;
    for (std::size_t n = index + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), char('A' + (n - 1) % 26));
    return letters;
}

// Sheet i gets sheetId and rId i+1. Names and cell texts are inserted as given, so they must not
// hold characters that XML treats specially.
inline void writeWorkbook(const std::filesystem::path& path, const std::vector<TestSheet>& sheets) {
    WorkbookPackage p = WorkbookPackage::minimal({});
    std::string list;
    std::vector<std::vector<std::string>> rels;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const TestSheet& s = sheets[i];
        const std::string n = std::to_string(i + 1);
        list += "<sheet name=\"" + s.name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"" +
                (s.state == "visible" ? std::string() : " state=\"" + s.state + "\"") + "/>";
        // A chart sheet gets an empty chartsheet part and no rows.
        if (s.chart) {
            rels.push_back({"rId" + n, "chartsheet", "chartsheets/sheet" + n + ".xml"});
            p.set("xl/chartsheets/sheet" + n + ".xml", std::string("<chartsheet xmlns=\"") + mainNS + "\"/>");
            continue;
        }
        rels.push_back({"rId" + n, "worksheet", "worksheets/sheet" + n + ".xml"});
        std::string data;
        for (std::size_t r = 0; r < s.rows.size(); ++r) {
            data += "<row r=\"" + std::to_string(r + 1) + "\">";
            for (std::size_t c = 0; c < s.rows[r].size(); ++c)
                data += "<c r=\"" + columnLetters(c) + std::to_string(r + 1) + "\" t=\"inlineStr\"><is><t>" +
                        s.rows[r][c] + "</t></is></c>";
            data += "</row>";
        }
        p.set("xl/worksheets/sheet" + n + ".xml",
              std::string("<worksheet xmlns=\"") + mainNS + "\"><sheetData>" + data + "</sheetData></worksheet>");
    }
    // Written after the loop, once every sheet entry is in the list.
    p.set("xl/workbook.xml", workbookXML("<sheets>" + list + "</sheets>"));
    p.set("xl/_rels/workbook.xml.rels", relsXML(rels));
    p.writeTo(path);
}

// Set realPreviews or pause before makeModel, since they are read only there.
class PreviewFixture : public ModelFixture {
protected:
    std::shared_ptr<FakePreviews> previews = std::make_shared<FakePreviews>();
    std::chrono::milliseconds pause{20};
    bool realPreviews = false;

    // Replaces any earlier model; the fake previews go to this fixture's shared FakePreviews.
    AppModel& makeModel() {
        ModelServices s = services();
        s.previews = realPreviews ? previewCalls() : previews->calls_();
        s.previewPause = pause;
        model = std::make_unique<AppModel>(s);
        return *model;
    }

    void TearDown() override {
        // Preview jobs still running stop when the model goes, before the fakes do.
        model.reset();
        ModelFixture::TearDown();
    }

    // Writes into ModelFixture's in folder and returns the path.
    std::filesystem::path workbook(const std::string& name, const std::vector<TestSheet>& sheets) {
        const auto path = in / name;
        writeWorkbook(path, sheets);
        return path;
    }

    // Files with their inspections, as the model has them once they arrived.
    void addInspected(AppModel& m, const std::vector<std::filesystem::path>& files) {
        // Files are set before inspections. Only files with workbook extensions are inspected; the
        // others get no entry.
        m.setFiles(files);
        Inspections inspections;
        for (const auto& file : files)
            if (isWorkbookExtension(lowerExtension(file))) inspections[file] = WorkbookInspection::inspect(file);
        m.setInspections(inspections);
    }
};

} // namespace Corvalen::Testing
