#pragma once

#include "output/GenCell.h"
#include "output/ReportNote.h"
#include "output/SourceBinding.h"
#include "output/TransformNotes.h"
#include "package/FunctionRef.h"
#include "package/XAttr.h"
#include "package/ZipFileWriter.h"
#include "sheet/NameTables.h"
#include "workbook/SSTBuilder.h"
#include "workbook/StyleMerger.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Corvalen {

class OPCPackage;
class SourceWorkbook;
class StyleBook;
class XMLWriter;
struct CopyOptions;
struct SheetCopyJob;
struct SheetRef;
struct SheetTransformStats;
struct Relationship;
struct Relationships;

// One new workbook being built at a temporary path: its ZIP package, the destination style sheet
// and shared-string table, and the sheet list, defined names, content types and notes gathered
// until finish writes the workbook-level parts and closes the package. Sources are attached with
// bind. Owned by one tool run; on any failure before finish the caller discards `zip()`.
//
// Sheets of bound sources are copied with copySheet, streamTransformedSheet and finishSheet
// (output/SheetCopy.h); the parts a sheet refers to come along under new names.
class OutputWorkbook {
public:
    struct Sheet {
        std::string name;
        std::string part;  // "xl/worksheets/sheetN.xml"
        std::string state; // "visible", or the source sheet's state
        friend bool operator==(const Sheet&, const Sheet&) = default;
    };
    struct Name {
        std::string name;
        std::optional<std::int64_t> localSheetId; // position in `sheets()`
        bool hidden = false;
        std::vector<XAttr> extra; // written after the others
        std::string text;         // the formula
        friend bool operator==(const Name&, const Name&) = default;
    };
    // The counts of a generated sheet that its caller turns into notes.
    struct GeneratedCounts {
        std::int64_t rowsBeyond = 0;
        std::int64_t cellsBeyond = 0;
        std::int64_t textsCut = 0;
        friend bool operator==(const GeneratedCounts&, const GeneratedCounts&) = default;
    };

    using RowCallback = FunctionRef<void(std::span<const GenCell>)>;
    using RowsProducer = FunctionRef<void(RowCallback)>;
    using SheetBody = FunctionRef<void(ZipSink&)>;

    static constexpr std::int64_t maxNewStrings = 250'000;
    static constexpr std::uint64_t wholePartCap = 268'435'456;
    static constexpr std::int64_t maxNamePlanningPasses = 8;
    static constexpr std::string_view builtInNamePrefix = "_xlnm";

    // Creates the package at `url` (exclusively) with a style sheet copied from `base`. Throws the
    // ZIP writer's creation error.
    static std::unique_ptr<OutputWorkbook> init(const FileCalls::FilePlace& url, const StyleBook& base, bool date1904,
                                                std::optional<std::string> themeData);
    // The same over `styles` used unchanged; its part is written from `stylesData` when given.
    static std::unique_ptr<OutputWorkbook> initSharingStyles(const FileCalls::FilePlace& url,
                                                             std::shared_ptr<StyleBook> styles,
                                                             std::optional<std::string> stylesData, bool date1904,
                                                             std::optional<std::string> themeData);
    OutputWorkbook(const OutputWorkbook&) = delete;
    OutputWorkbook& operator=(const OutputWorkbook&) = delete;

    using StatsCollector = std::function<void(const std::string& sheetName, const SheetTransformStats& stats)>;

    // --- what tools use and set ---

    // The package being written; sheet entries of copied sheets are added to it, and it is
    // discarded when the run fails before finish.
    ZipFileWriter& zip() { return zip_; }
    // The destination style sheet.
    StyleMerger& styles() { return styles_; }
    // The destination shared-string table.
    SSTBuilder& sst() { return sst_; }
    // The cancellation poll the sheet writers ask; none after creation.
    void setCancelled(std::function<bool()> poll) { cancelled_ = std::move(poll); }
    // Takes each copied sheet's statistics in place of the summary notes.
    void setStatsCollector(StatsCollector collector) { statsCollector_ = std::move(collector); }
    // The file that notes made from now on name (bind sets it to the source's).
    void setCurrentFile(std::string fileName) { currentFile_ = std::move(fileName); }
    // The notes so far, taken away.
    std::vector<ReportNote> takeNotes();

    // --- what the builder holds so far ---

    const std::vector<Sheet>& sheets() const { return sheets_; }
    const std::vector<Name>& definedNames() const { return definedNames_; }
    const std::vector<ReportNote>& notes() const { return notes_; }
    bool date1904() const { return date1904_; }
    const std::map<std::string, std::string>& overrides() const { return overrides_; } // part path -> type
    const std::map<std::string, std::string>& defaults() const { return defaults_; }   // extension -> type
    // "<source path>|<source part>" -> output part, for the parts copied so far.
    const std::map<std::string, std::string>& copied() const { return copied_; }
    const NameSet& tableNames() const { return tableNames_; } // case-insensitive keys
    std::int64_t tableIdCounter() const { return tableIdCounter_; }
    std::int64_t vmlBlock() const { return vmlBlock_; }

    // --- creation, source binding and finish ---

    // Attaches a source: notes about what cannot come along, style map, date shift, calculation
    // settings, shared strings. Throws the shared-strings loader's errors (notes made so far stay).
    std::unique_ptr<SourceBinding> bind(std::shared_ptr<SourceWorkbook> src);
    void note(ReportNote::Severity severity, std::optional<std::string> sheet, std::string message);
    // Adds a worksheet whose XML `body` writes, registered as visible under `name` (already unique).
    void addStreamedSheet(const std::string& name, SheetBody body);
    // The same, for a worksheet whose entry `add(zip, part)` adds under the part name given.
    void addSheetEntry(const std::string& name, FunctionRef<void(ZipFileWriter&, const std::string&)> add);
    // A fresh output part path for a part copied from a source: the same folder, stem without its
    // trailing digits, the next number for that kind and the same extension; never a name already
    // written into this package or reserved for the workbook's own parts.
    std::string newPartName(std::string_view sourcePart);
    // Records the content type of an output part: the given one (as an override), or the one the
    // source package gives `srcPart`.
    void registerContentType(const std::string& outPart, std::optional<std::string> type,
                             const OPCPackage* srcPackage = nullptr,
                             std::optional<std::string_view> srcPart = std::nullopt);
    bool hasNoVisibleSheet() const;
    // Writes shared strings, styles, theme, workbook, relationships and content types; closes the
    // package. Throws the writer's errors.
    void finish();

    // --- names, tables and defined names ---

    // The name to use for a wanted sheet name, reserved at once.
    std::string uniqueSheetName(std::string_view wanted);
    void copyTables(SourceBinding& binding, const std::vector<SheetRef>& sheets);
    void copyDefinedNames(SourceBinding& binding, FunctionRef<bool(std::int64_t)> isCopied);
    void copyDefinedNamesForSplit(SourceBinding& binding, const SheetRef& sheet);
    void copyDefinedNamesForCompare(SourceBinding& binding, const std::vector<std::pair<SheetRef, SheetRef>>& pairs);
    // After a source's sheets are copied: its surviving defined names join `definedNames()`.
    // `sheetPositions` maps a source sheet index to the output position of its copy.
    void renameConflictingNames(const SourceBinding& binding, const std::map<std::int64_t, std::int64_t>& sheetPositions);
    // The summary notes of one sheet's transform statistics (see TransformNotes).
    template <class Stats>
    static std::vector<TransformNotes::SummaryNote> statsSummaryNotes(const Stats& stats, bool acrossFiles) {
        return Corvalen::statsSummaryNotes(stats, acrossFiles);
    }

    // --- parts that a copied part points at ---

    // Copies what `sourcePart` (already copied to `destPart`) refers to and writes the
    // relationships part of `destPart`. Ids not carried over go into `notCopied` when given.
    void copyRelatedParts(std::string_view sourcePart, std::string_view destPart, SourceBinding& binding,
                          std::set<std::string>* notCopied = nullptr);
    // The output copy of a part copied with its stored bytes (once per source), or none when the
    // part is absent or damaged.
    std::optional<std::string> copyRawPart(SourceBinding& binding, std::string_view sourcePart);
    // The output copy of a chart part, or none when it cannot be kept.
    std::optional<std::string> copyChartPart(SourceBinding& binding, std::string_view sourcePart,
                                             std::string_view sheetName);

    // --- the sheet copier (output/SheetCopy.h) ---

    // Copies what the sheet's relationships reach, makes the notes about what stays behind and
    // prepares the transform of the sheet into "xl/worksheets/sheetN.xml". Writes nothing of the
    // worksheet itself. Throws cancellation, an unreadable relationships part and the copies' errors.
    SheetCopyJob copySheet(SourceBinding& binding, const SheetRef& sheet, const std::string& outName,
                           const CopyOptions& options);
    // The output copy of a drawing (once per source part), rewritten for the options' grid.
    std::string copyDrawingPart(SourceBinding& binding, std::string_view sourcePart, const CopyOptions& options,
                                const std::string& sheetName);
    // The output copy of a table under its planned name and a new id, or none when it cannot be kept.
    std::optional<std::string> copyTablePart(SourceBinding& binding, std::string_view sourcePart,
                                             const CopyOptions& options, const std::string& sheetName);
    // Writes the sheet's relationships part, registers the sheet and notes its statistics.
    void finishSheet(const SheetCopyJob& job, const SheetTransformStats& stats);
    // The notes of one copied sheet's statistics (or the statistics handed to the stats collector).
    void noteSheetStats(const SheetTransformStats& stats, const std::string& sheetName);
    // The same, leaving out what the sheet's copy already noted (its left-behind kinds).
    void noteSheetStats(const SheetTransformStats& stats, const std::string& sheetName,
                        const std::set<std::string>& notedKinds);
    // Carries the print titles of a source sheet (by its index among the source's sheets) to an
    // output sheet (by its index in `sheets()`); a print area is noted, never carried.
    void setPrintTitles(const SourceBinding& binding, std::int64_t sourceSheetIndex, std::int64_t outputSheetIndex);
    // The cancel poll.
    bool isCancelled() const { return cancelled_ && cancelled_(); }

    // --- generated sheets ---

    // Adds a worksheet whose rows `rows` produces, with the given frame; registers it as visible
    // under `name` (already unique). Throws what the producer or the writer throws; the sheet is
    // then not registered.
    GeneratedCounts addGeneratedSheet(const std::string& name, std::span<const double> columnWidths,
                                      std::int64_t frozenRows, std::int64_t filterColumns, RowsProducer rows);
    // Stages the texts of a row that the producer will hand over later, in order, so that their
    // shared-string lookups are fetched from memory ahead of writing. The row's texts must stay
    // in place and unchanged until it is written.
    void stageGeneratedRow(std::span<const GenCell> row);
    // Writes the next row of a generated sheet.
    static void writeGeneratedRows(std::span<const GenCell> row, GenCounters& counters, XMLWriter& writer,
                                   OutputWorkbook& workbook);

private:
    OutputWorkbook(const FileCalls::FilePlace& url, std::shared_ptr<StyleBook> dest, bool date1904,
                   std::optional<std::string> themeData);

    // The state its own files share.
    ZipFileWriter zip_;
    StyleMerger styles_;
    SSTBuilder sst_;
    std::vector<Sheet> sheets_;
    std::vector<Name> definedNames_;
    std::map<std::string, std::string> overrides_; // part path -> content type
    std::map<std::string, std::string> defaults_;  // lower-case extension -> content type
    std::map<std::string, std::int64_t> counters_; // last number given per kind of new part name
    std::map<std::string, std::string> copied_;    // "<source path>|<source part>" -> output part
    NameSet tableNames_;                           // case-insensitive keys
    std::int64_t tableIdCounter_ = 0;
    std::int64_t vmlBlock_ = 0;
    std::vector<ReportNote> notes_;
    bool date1904_ = false;
    std::optional<std::string> themeData_;
    bool first_ = true;
    std::function<bool()> cancelled_;
    NameSet sheetNameSet_; // case-insensitive keys
    std::string currentFile_;
    std::optional<std::string> fixedStylesData_;
    std::optional<std::vector<XAttr>> calcSettings_;
    bool calcNoted_ = false;
    bool protectionNoted_ = false;
    StatsCollector statsCollector_;

    void planDefinedNames(SourceBinding& binding, FunctionRef<bool(std::int64_t)> sheetCopied);
    // The position in `definedNames_` of the first workbook-level name of each key.
    NameMap<std::size_t> workbookNamesByKey() const;
    // The name of the first sheet of each index.
    static std::unordered_map<std::int64_t, std::string_view> sheetNamesByIndex(const SourceWorkbook& src);
    // How the hyperlinks of a copied sheet or drawing travel: places in the workbook follow the
    // sheet's renames and moves, web and mail links are kept, links to files and other programs
    // stay behind. Filled with what was left out.
    struct LinkRules {
        std::string_view sheetName;
        const GridMap* grid;
        std::optional<FormulaContext> context; // made on the first place in the workbook
        std::set<std::string> leftOut;         // ids of the links left out
        std::set<std::string> phrases;         // what they were
    };
    void copyRelationshipsOf(std::string_view sourcePart, std::string_view destPart, SourceBinding& binding,
                             std::set<std::string>* notCopied, LinkRules* links = nullptr);
    // The target under which a hyperlink is kept, or none when it stays behind.
    static std::optional<std::string> keptLinkTarget(const Relationship& rel, const SourceBinding& binding,
                                                     LinkRules& links);
    void drainRelatedParts();
    bool isReservedPartName(const std::string& lowerName) const;
    void addPart(std::string_view name, std::string_view bytes);
    std::optional<std::string> copyCommentsPart(SourceBinding& binding, const Relationships& sheetRels,
                                                std::string_view sourcePart, const CopyOptions& options,
                                                const std::string& sheetName);
    std::optional<std::string> copyNoteDrawingPart(SourceBinding& binding, std::string_view sourcePart,
                                                   const CopyOptions& options);
    std::string workbookXML(Relationships& rels) const;

    // Positions in `notes_` keyed by the note they hold, so that a note is looked up, not searched
    // for.
    struct NoteHash {
        const std::vector<ReportNote>* notes;
        std::size_t operator()(std::size_t position) const;
    };
    struct NoteEqual {
        const std::vector<ReportNote>* notes;
        bool operator()(std::size_t a, std::size_t b) const { return (*notes)[a] == (*notes)[b]; }
    };
    std::unordered_set<std::size_t, NoteHash, NoteEqual> noteIndex_{0, NoteHash{&notes_}, NoteEqual{&notes_}};

    // Every entry name added through the builder, lower-cased.
    std::set<std::string> written_;
    // Parts copied whose own related parts are still to be copied.
    struct PendingRelated {
        SourceBinding* binding;
        std::string sourcePart;
        std::string destPart;
    };
    std::deque<PendingRelated> pendingRelated_;
    bool drainingRelated_ = false;

    // The callables that copied sheets' transformer configurations refer to; they live as long as
    // the builder.
    struct CancelPoll {
        const OutputWorkbook* workbook;
        bool operator()() const { return workbook->isCancelled(); }
    };
    struct InternText {
        SSTBuilder* sst;
        std::optional<std::int64_t> operator()(std::string_view text) const { return sst->internText(text); }
    };
    struct InternItem {
        SSTBuilder* sst;
        std::optional<std::int64_t> operator()(std::string_view item) const { return sst->intern(item); }
    };
    CancelPoll cancelPoll_{this};
    // Scratch for a generated row's cell markup; it only grows.
    std::string generatedMarkup_;
    InternText internText_{&sst_};
    InternItem internItem_{&sst_};
};

} // namespace Corvalen
