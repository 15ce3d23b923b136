/*
 * Copies a sheet's comments part and its VML note drawing into the output, rewriting both for the
 * copy options' grid. Parts are read through readPart, which turns a read error into none. When
 * the options carry annotation caches, each source part is parsed once and written again for each
 * grid. A null cache entry marks a part that could not be read or parsed. Note drawings take
 * numbered blocks of shape ids from vmlBlock_, which the builder keeps across all sheets.
 */
#include "output/SheetCopy.h"

#include "output/CommentParts.h"
#include "output/NoteDrawings.h"
#include "workbook/ContentTypeNames.h"
#include "base/CorvalenError.h"
#include "workbook/RelType.h"

namespace Corvalen {

namespace {

std::optional<std::string> readPart(const OPCPackage& package, std::string_view part) {
    try {
        return package.partData(part, OutputWorkbook::wholePartCap);
    } catch (const CorvalenError&) {
        return std::nullopt;
    }
}

} // namespace

// Gives the texts of the sheet's first threaded-comments part, or none when there is no such part
// or it cannot be read. The comments rewrite receives them along with the plain comments.
PartRewriters::NoteTexts sheetThreadedTexts(const Relationships& sheetRels, const OPCPackage& source) {
    const Relationship* rel = sheetRels.first(RelType::threadedComment);
    if (rel == nullptr || !rel->part) return {};
    const std::optional<std::string> bytes = readPart(source, *rel->part);
    if (!bytes) return {};
    return PartRewriters::threadedCommentTexts(*bytes);
}

std::optional<std::string> OutputWorkbook::copyCommentsPart(SourceBinding& binding, const Relationships& sheetRels,
                                                            std::string_view sourcePart, const CopyOptions& options,
                                                            const std::string& sheetName) {
    const OPCPackage& package = binding.src->package();
    const std::string label = package.fileName() + ": comments";
    const PartRewriters::NoteTexts threads = sheetThreadedTexts(sheetRels, package);

    std::string bytes;
    std::int64_t notPlaced = 0;
    // Without a cache, or when the grid moves nothing, the part is read and rewritten directly on
    // every call.
    if (options.annotations == nullptr || options.grid.isIdentity()) {
        const std::optional<std::string> data = readPart(package, sourcePart);
        if (!data) return std::nullopt;
        PartRewriters::RewrittenComments rewritten =
            PartRewriters::rewriteCommentsPart(*data, options.grid, label, threads);
        if (!rewritten.bytes) return std::nullopt;
        bytes = std::move(*rewritten.bytes);
        notPlaced = rewritten.notWritten;
    } else {
        auto& cache = options.annotations->comments;
        auto entry = cache.find(std::string(sourcePart));
        // A part that cannot be read or parsed is cached as a null entry, so other sheets that
        // share it do not try it again.
        if (entry == cache.end()) {
            std::shared_ptr<const PartRewriters::CommentSource> parsed;
            if (const std::optional<std::string> data = readPart(package, sourcePart))
                parsed = PartRewriters::CommentSource::init(*data, label, threads);
            entry = cache.emplace(std::string(sourcePart), std::move(parsed)).first;
        }
        if (!entry->second) return std::nullopt;
        PartRewriters::CommentSource::Written written = entry->second->write(options.grid);
        bytes = std::move(written.bytes);
        notPlaced = written.notWritten;
    }

    // No copied_ lookup here: each call adds its own copy under a new name.
    const std::string name = newPartName(sourcePart);
    addPart(name, bytes);
    registerContentType(name, std::string(CT::comments));
    if (notPlaced >= 1) {
        note(ReportNote::Severity::dropped, sheetName,
             std::to_string(notPlaced) + " comment(s) belonged to removed cells and were not copied.");
    }
    return name;
}

// Every note drawing claims its own blocks of shape numbers: the first drawing of an output starts
// at block 2, and a drawing whose shapes span several blocks reserves as many.
std::optional<std::string> OutputWorkbook::copyNoteDrawingPart(SourceBinding& binding, std::string_view sourcePart,
                                                               const CopyOptions& options) {
    const OPCPackage& package = binding.src->package();
    // The block is taken first, even when the drawing then cannot be read.
    auto written = [&](const PartRewriters::VMLSource& source, std::int64_t idmap) {
        // Worked example starting from vmlBlock_ 0: the first drawing takes idmap 2 and the
        // counter becomes 1; with blockCount 3 the counter ends at 3. The drawing thus holds
        // blocks 2 to 4, and the next drawing gets idmap 5.
        vmlBlock_ += source.blockCount() - 1;
        return source.write(options.grid, idmap, false);
    };

    std::optional<std::string> bytes;
    if (options.annotations != nullptr) {
        auto& cache = options.annotations->vml;
        auto entry = cache.find(std::string(sourcePart));
        if (entry == cache.end()) {
            std::shared_ptr<const PartRewriters::VMLSource> parsed;
            if (const std::optional<std::string> data = readPart(package, sourcePart))
                parsed = PartRewriters::VMLSource::init(*data);
            entry = cache.emplace(std::string(sourcePart), std::move(parsed)).first;
        }
        if (entry->second) {
            vmlBlock_ += 1;
            bytes = written(*entry->second, vmlBlock_ + 1);
        }
    }
    // Reached without a cache, or when the cache holds a null entry, and it takes its own block.
    // Bytes that cannot be parsed as VML are written unchanged.
    if (!bytes) {
        vmlBlock_ += 1;
        const std::int64_t idmap = vmlBlock_ + 1;
        bytes = readPart(package, sourcePart);
        if (!bytes) return std::nullopt;
        if (const auto source = PartRewriters::VMLSource::init(*bytes)) bytes = written(*source, idmap);
    }

    const std::string name = newPartName(sourcePart);
    addPart(name, *bytes);
    registerContentType(name, std::string(CT::vmlDrawing), &package, sourcePart);
    // The vml extension also gets a default content type, besides the override.
    defaults_["vml"] = std::string(CT::vmlDrawing);
    copyRelatedParts(sourcePart, name, binding);
    return name;
}

} // namespace Corvalen
