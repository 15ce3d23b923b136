#pragma once

#include "package/XElement.h"
#include "package/XMLPushParser.h"
#include "package/ZipArchive.h"
#include "workbook/ContentTypes.h"
#include "workbook/Relationships.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace Corvalen {

// An input workbook opened as an Open Packaging Conventions package. Opening refuses legacy and
// encrypted compound documents, opens the archive, reads the content types and the package
// relationships and finds the workbook part; afterwards the package serves parts by name and
// never changes. Part names carry no leading "/"; lookups try the exact name, then the
// lower-cased one.
class OPCPackage {
public:
    using CancelTest = ZipArchive::CancelTest;
    using Chunk = ZipArchive::Chunk;
    using Consumer = ZipArchive::Consumer;

    // Parts read whole (content types, relationships, element trees).
    static constexpr std::uint64_t wholePartCap = std::uint64_t{256} << 20;
    // Bytes searched for the encrypted-package marker of a compound document.
    static constexpr std::uint64_t markerWindow = std::uint64_t{4} << 20;

    // Throws CorvalenError: cannotOpen, legacyXls, encrypted, notAWorkbook, corrupt, tooLarge.
    explicit OPCPackage(const std::filesystem::path& url);
    OPCPackage(const OPCPackage&) = delete;
    OPCPackage& operator=(const OPCPackage&) = delete;

    const ZipArchive& zip() const { return zip_; }
    const std::filesystem::path& url() const { return url_; }
    const ContentTypes& contentTypes() const { return contentTypes_; }
    const Relationships& rootRels() const { return rootRels_; }
    const std::string& workbookPart() const { return workbookPart_; }
    // The display name: the file's last path component.
    const std::string& fileName() const { return fileName_; }

    // The workbook part has exactly the macro-enabled main content type.
    bool isMacroEnabled() const;

    // The relationships of a part, targets resolved against it; empty when it has none.
    Relationships relationships(std::string_view partName) const;
    // The root element of the whole part (at most wholePartCap bytes).
    XElement element(std::string_view partName) const;

    // Feeds every byte of the part to the parser; the caller finishes the parser afterwards.
    void parsePart(std::string_view partName, CancelTest cancel, XMLPushParser& parser) const;
    // The same contract as parsePart, for other readers of worksheet parts.
    void scanPart(std::string_view partName, CancelTest cancel, XMLPushParser& parser) const;
    void streamPart(std::string_view partName, CancelTest cancel, XMLPushParser& parser) const;
    // Hands the part's bytes to the consumer chunk by chunk, under the streamed-part limit.
    void readPart(std::string_view partName, CancelTest cancel, Consumer consumer) const;
    // Parses the part into `handler` and checks that the document was complete.
    void parsePartEvents(std::string_view partName, bool fastCells, XMLPushParser::SkipSignal* skipSignal,
                         CancelTest cancel, XMLPushParser::Handler handler) const;

    std::string partData(std::string_view partName, std::uint64_t limit) const;
    bool hasPart(std::string_view partName) const { return zip_.contains(partName); }

    // The label of a part in messages: "<file name>: <part>".
    std::string partLabel(std::string_view partName) const;

private:
    std::filesystem::path url_;
    std::string fileName_;
    ZipArchive zip_;
    ContentTypes contentTypes_;
    Relationships rootRels_;
    std::string workbookPart_;

    static std::filesystem::path checkedForCompoundDocument(const std::filesystem::path& url);
};

} // namespace Corvalen
