#pragma once
// What the preview area shows, and the content of a ready preview: one case per kind of preview.
// The content is shared and never changed once made, so the published state copies cheaply.
#include "tools/clean/CleanOptions.h"
#include "tools/compare/CompareOptions.h"
#include "tools/convert/Convert.h"
#include "tools/find/FindOptions.h"
#include "tools/merge/MergeOptions.h"
#include "tools/splitrows/SplitRowsOptions.h"
#include "tools/stack/StackOptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace Corvalen {

// A sheet a run would write on its own: Split per sheet, and Convert from workbooks to CSV.
struct SheetFile {
    std::string file; // the input's last path component
    std::string sheet;
    std::string base; // the name the run commits the file under, before its extension
    friend bool operator==(const SheetFile&, const SheetFile&) = default;
};

struct SheetFilesPreview {
    std::vector<SheetFile> sheets;
    std::vector<ReportNote> notes;
    std::string extension = "xlsx"; // of every file
};

// Convert from text files: the previews of the first files, and how many files a run converts.
struct CSVFilesPreview {
    std::vector<CSVPreview> previews; // the first files, in list order
    std::size_t files = 0;            // every file a run converts
};

struct IdlePreview {
    std::string message; // a case the model never produces
};

// merge: Merge into one workbook; stack: Merge into one sheet; splitRows: Split by column or every N
// rows; csv: Convert from text files.
using PreviewData = std::variant<IdlePreview, MergePreview, StackPreview, SheetFilesPreview, SplitRowsPreview,
                                 CompareResult, CleanPreview, FindPreview, CSVFilesPreview>;

struct PreviewState {
    enum class Kind : std::uint8_t { idle, loading, ready, failed };
    Kind kind = Kind::idle;
    std::string text;                        // idle: the blocker text or empty; failed: the failure's text
    std::shared_ptr<const PreviewData> data; // ready only

    static PreviewState idle(std::string text = {}) { return {Kind::idle, std::move(text), nullptr}; }
    static PreviewState loading() { return {Kind::loading, {}, nullptr}; }
    static PreviewState ready(PreviewData data) {
        return {Kind::ready, {}, std::make_shared<const PreviewData>(std::move(data))};
    }
    static PreviewState failed(std::string text) { return {Kind::failed, std::move(text), nullptr}; }
    // Two ready states are equal only when they share one content.
    friend bool operator==(const PreviewState&, const PreviewState&) = default;
};

} // namespace Corvalen
