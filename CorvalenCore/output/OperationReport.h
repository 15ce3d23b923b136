#pragma once

#include "base/Sentences.h"
#include "output/OutputFile.h"
#include "output/ReportNote.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Corvalen {

// What every tool run returns.
struct OperationReport {
    struct SkippedInput {
        std::string file;
        // Kept in its parts: the lists that show it name the file once and keep names whole.
        Sentences::Reason reason;

        friend bool operator==(const SkippedInput&, const SkippedInput&) = default;
    };

    std::string operation;
    std::vector<OutputFile> outputs;
    std::vector<ReportNote> notes;
    std::map<std::string, std::int64_t> stats; // byte order of UTF-8 is code-point order
    std::vector<SkippedInput> skippedInputs;
    std::string summary;

    OperationReport() = default;
    explicit OperationReport(std::string operationTitle) : operation(std::move(operationTitle)) {}

    // Adds n to the named counter, creating it (also for n = 0).
    void count(const std::string& name, std::int64_t amount);
    // Appends the note unless an equal one is listed already.
    void note(ReportNote note);
    std::vector<ReportNote> notesOfSeverity(ReportNote::Severity severity) const;
    // True when a note was dropped or warns.
    bool needsChecking() const;
    // The plain text that Copy Report puts on the clipboard.
    std::string text() const;
};

// How a failed run names its skipped inputs after its first sentence: "a.xlsx: reason." or
// "a.xlsx (reason).", or the reason alone when it names its file; the advice follows.
enum class SkippedListing : std::uint8_t { colon, brackets };

// The message of a run that wrote nothing: `head`, then each skipped input in order.
std::string withSkippedInputs(std::string head, const std::vector<OperationReport::SkippedInput>& skipped,
                              SkippedListing listing);

// "1 sheet", "0 sheets", "12 files", "-1 files": the noun is given in the singular.
std::string countedNoun(std::int64_t count, const std::string& noun);

} // namespace Corvalen
