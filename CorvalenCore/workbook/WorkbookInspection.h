#pragma once

#include "package/XEvent.h"
#include "base/CorvalenError.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

class OPCPackage;

// What the file list shows of a workbook before any run: its sheets with their state, size and an
// approximate row count, the features a tool may not carry over, and why it could not be read.
// Reads only what opening reads, each worksheet's relationships and each worksheet's prolog.
struct WorkbookInspection {
    struct Sheet {
        std::string name;
        std::string state;
        bool isWorksheet = false;
        std::optional<std::string> dimension;  // the dimension's ref as written
        std::optional<std::int64_t> approxRows; // rows the dimension spans

        friend bool operator==(const Sheet&, const Sheet&) = default;
    };

    std::string file;
    std::vector<Sheet> sheets;
    std::vector<std::string> features; // sorted by character code, each once
    bool isMacroEnabled = false;       // the workbook part's content type alone
    std::optional<CorvalenError> error;

    // Never throws: a failure to open ends up in `error`.
    static WorkbookInspection inspect(const std::filesystem::path& url);
    static WorkbookInspection inspectURL(const std::filesystem::path& url) { return inspect(url); }

    // The handler of the dimension scan: records the ref of the first dimension element and stops
    // the parse there, or at the cell data, by throwing a private signal.
    struct EstimateRows {
        std::optional<std::string> ref;
        void operator()(const XEvent& event);
    };
    // The dimension ref of a worksheet, read from its first bytes only; nothing when the part is
    // missing, damaged before the dimension or has none before its cell data.
    static std::optional<std::string> scanDimension(const OPCPackage& package, std::string_view part);

    friend bool operator==(const WorkbookInspection&, const WorkbookInspection&) = default;
};

} // namespace Corvalen
