#pragma once

// An output workbook in a temporary folder, small source workbooks built from parts, and the
// three calls of a sheet copy, for the sheet copier's tests.

#include "output/SheetCopy.h"
#include "package/ZipArchive.h"
#include "support/WorkbookPackage.h"
#include "workbook/StyleBook.h"
#include "workbook/Theme.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Corvalen::Testing {

inline const std::string officeRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
inline const std::string drawingNS = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
inline const std::string aNS = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline const std::string cNS = "http://schemas.openxmlformats.org/drawingml/2006/chart";

class SheetCopyFixture : public ::testing::Test {
public:
    // A package whose first sheet holds `sheetInner` (inner XML of <worksheet>) and `rels` as its
    // relationships, plus `parts`; `types` is added to the content types.
    static WorkbookPackage package(const std::vector<std::string>& sheetNames, const std::string& sheetInner,
                                   const std::vector<std::vector<std::string>>& rels,
                                   const std::vector<std::pair<std::string, std::string>>& parts = {},
                                   const std::string& types = "") {
        WorkbookPackage p = WorkbookPackage::minimal(sheetNames);
        p.set("xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + mainNS + "\" xmlns:r=\"" + relNS +
                                              "\">" + sheetInner + "</worksheet>");
        if (!rels.empty()) p.set("xl/worksheets/_rels/sheet1.xml.rels", relsXML(rels));
        for (const auto& [name, content] : parts) p.set(name, content);
        std::string& t = p.at("[Content_Types].xml");
        t.insert(t.find("</Types>"), types);
        return p;
    }

protected:
    TempDir dir;
    std::shared_ptr<StyleBook> base = StyleBook::load(std::nullopt, Theme::builtIn(), "styles");
    std::unique_ptr<OutputWorkbook> wb = OutputWorkbook::init(dir / "out.xlsx", *base, false, std::nullopt);
    std::vector<std::unique_ptr<SourceBinding>> bindings;
    int sources = 0;

    ~SheetCopyFixture() override {
        if (wb) wb->zip().discard();
    }

    std::shared_ptr<SourceWorkbook> open(const WorkbookPackage& p) {
        const auto path = dir / ("source" + std::to_string(++sources) + ".xlsx");
        p.writeTo(path);
        return SourceWorkbook::open(path);
    }
    std::shared_ptr<SourceWorkbook> open(const RawZipBuilder& zip) {
        const auto path = dir / ("source" + std::to_string(++sources) + ".xlsx");
        zip.writeTo(path);
        return SourceWorkbook::open(path);
    }

    SourceBinding& bind(std::shared_ptr<SourceWorkbook> src) {
        bindings.push_back(wb->bind(std::move(src)));
        return *bindings.back();
    }

    // copySheet, the streamed entry and finishSheet, as a tool makes them.
    SheetCopyJob copy(SourceBinding& binding, const SheetRef& sheet, const CopyOptions& options = {},
                      SheetTransformStats* statsOut = nullptr) {
        SheetCopyJob job = wb->copySheet(binding, sheet, sheet.name, options);
        SheetTransformStats stats;
        wb->zip().addEntry(job.part, [&](ZipSink& sink) {
            streamTransformedSheet(sink, job.cfg, binding.src->package(), job.sheet, *wb, stats);
        });
        wb->finishSheet(job, stats);
        if (statsOut != nullptr) *statsOut = stats;
        return job;
    }

    // A new, empty output in place of the current one, which is discarded.
    void restart() {
        bindings.clear();
        wb->zip().discard();
        wb = OutputWorkbook::init(dir / ("out" + std::to_string(++restarts) + ".xlsx"), *base, false, std::nullopt);
    }
    int restarts = 0;

    // Finishes the output and opens it.
    std::unique_ptr<ZipArchive> finished() {
        wb->finish();
        wb.reset();
        return std::make_unique<ZipArchive>(dir / "out.xlsx");
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const ReportNote& n : wb->notes()) out.push_back(n.message);
        return out;
    }
};

inline bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

} // namespace Corvalen::Testing
