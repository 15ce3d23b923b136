/*
 * Opens an input workbook as an OPC package and serves its parts. The constructor first screens
 * the file's leading bytes so compound documents fail as encrypted or legacy before the archive
 * opens. It then requires "[Content_Types].xml" and "_rels/.rels", follows the root officeDocument
 * relationship to the workbook part and checks that part's content type. Whole-part readers cap
 * reads at wholePartCap, while readPart streams under CorvalenLimits::maxPartBytes and backs
 * parsePart, scanPart, streamPart and parsePartEvents.
 */
#include "workbook/OPCPackage.h"

#include "platform/FileIO.h"
#include "workbook/ContentTypeNames.h"
#include "base/CorvalenError.h"
#include "base/CorvalenLimits.h"
#include "workbook/OPCPaths.h"
#include "workbook/RelType.h"

#include <algorithm>
#include <array>
#include <string>

namespace Corvalen {

namespace {

// Compared with the file's first eight bytes; on a match the file is never opened as an archive
// but refused as encrypted or legacy.
constexpr std::array<unsigned char, 8> compoundSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// "EncryptedPackage" in UTF-16LE, the stream name of an encrypted Office package.
std::string encryptionMarker() {
    // Each ASCII character followed by a zero byte, giving the 32-byte pattern searched for in the
    // head.
    std::string marker;
    for (char c : std::string_view("EncryptedPackage")) {
        marker.push_back(c);
        marker.push_back('\0');
    }
    return marker;
}

} // namespace

// Returns url unchanged so it can sit in the initialiser list before zip_; it returns only for
// files without the signature and throws for every file with it.
std::filesystem::path OPCPackage::checkedForCompoundDocument(const std::filesystem::path& url) {
    const std::string name = FileIO::displayName(url);
    std::string head;
    try {
        // Opens without blocking and only regular files: anything else is left to the archive,
        // which refuses it with its reason.
        const FileIO::OpenedFile file = FileIO::openRegularForReading(url);
        std::array<unsigned char, 8> first{};
        // A file shorter than eight bytes, or with other leading bytes, goes on to the archive,
        // which decides whether it can be read.
        if (FileIO::preadFully(file.fd.get(), first.data(), first.size(), 0, name) < first.size()) return url;
        if (first != compoundSignature) return url;
        head.resize(static_cast<std::size_t>(markerWindow));
        try {
            // Reads up to markerWindow bytes from offset 0 and shrinks to what was read, so a 1
            // MiB file gives a 1 MiB head.
            head.resize(FileIO::preadFully(file.fd.get(), head.data(), head.size(), 0, name));
        } catch (const CorvalenError&) {
            // A failed read empties the head, so the file is then reported as legacy rather than
            // encrypted.
            head.clear();
        }
    } catch (const CorvalenError&) {
        // A failure to open the file or read its signature is not reported here; the url goes on
        // to the archive.
        return url;
    }
    // The marker is sought anywhere in the head, so one lying past the first markerWindow bytes is
    // missed and the file is called legacy.
    if (head.find(encryptionMarker()) != std::string::npos) throw CorvalenError::encrypted(name);
    throw CorvalenError::legacyXls(name);
}

OPCPackage::OPCPackage(const std::filesystem::path& url)
    : url_(url), fileName_(FileIO::displayName(url)), zip_(checkedForCompoundDocument(url)) {
    // fileName_ is already set here: members initialise in declaration order, url_ and fileName_
    // before zip_.
    if (!zip_.contains("[Content_Types].xml")) throw CorvalenError::notAWorkbook(fileName_);
    contentTypes_ = ContentTypes::parse(zip_.data("[Content_Types].xml", wholePartCap), fileName_);

    if (!zip_.contains("_rels/.rels")) throw CorvalenError::notAWorkbook(fileName_);
    rootRels_ = Relationships::parse(zip_.data("_rels/.rels", wholePartCap), fileName_, "");

    const Relationship* office = rootRels_.first(RelType::officeDocument);
    // Only the first officeDocument relationship counts; it must be internal and its resolved part
    // must exist in the archive.
    if (!office || office->external || !office->part || !zip_.contains(*office->part))
        throw CorvalenError::notAWorkbook(fileName_);
    workbookPart_ = *office->part;

    const std::string type = contentTypes_.contentType(workbookPart_).value_or(std::string());
    // A part with neither Override nor Default gives "" and is refused.
    if (type != CT::workbook && type != CT::macroWorkbook && type.find("spreadsheetml") == std::string::npos)
        throw CorvalenError::notAWorkbook(fileName_);
}

bool OPCPackage::isMacroEnabled() const {
    // Comparing optionals means a part with no content type gives false.
    return contentTypes_.contentType(workbookPart_) == std::optional<std::string>(std::string(CT::macroWorkbook));
}

std::string OPCPackage::partLabel(std::string_view partName) const {
    return fileName_ + ": " + std::string(partName);
}

// relsPath("xl/workbook.xml") is "xl/_rels/workbook.xml.rels"; a part without one gets an empty
// set, not an error.
Relationships OPCPackage::relationships(std::string_view partName) const {
    const std::string relsName = OPC::relsPath(partName);
    if (!zip_.contains(relsName)) return {};
    return Relationships::parse(zip_.data(relsName, wholePartCap), fileName_, partName);
}

XElement OPCPackage::element(std::string_view partName) const {
    return XElement::parse(zip_.data(partName, wholePartCap), partLabel(partName));
}

void OPCPackage::readPart(std::string_view partName, CancelTest cancel, Consumer consumer) const {
    const ZipArchive::Entry* entry = zip_.entry(partName);
    if (!entry) throw CorvalenError::corrupt(fileName_, "part " + std::string(partName) + " is missing");
    // Streamed reads use the engine-wide part limit rather than wholePartCap.
    zip_.read(*entry, static_cast<std::uint64_t>(CorvalenLimits::maxPartBytes), consumer, cancel);
}

void OPCPackage::parsePart(std::string_view partName, CancelTest cancel, XMLPushParser& parser) const {
    // Feeds the parser without finishing it, so a caller may feed more or finish it itself.
    auto feed = [&parser](Chunk chunk) { parser.feed(reinterpret_cast<const char*>(chunk.data()), chunk.size()); };
    readPart(partName, cancel, feed);
}

void OPCPackage::scanPart(std::string_view partName, CancelTest cancel, XMLPushParser& parser) const {
    parsePart(partName, cancel, parser);
}

void OPCPackage::streamPart(std::string_view partName, CancelTest cancel, XMLPushParser& parser) const {
    parsePart(partName, cancel, parser);
}

void OPCPackage::parsePartEvents(std::string_view partName, bool fastCells, XMLPushParser::SkipSignal* skipSignal,
                                 CancelTest cancel, XMLPushParser::Handler handler) const {
    XMLPushParser parser(partLabel(partName), handler);
    parser.fastCells = fastCells;
    parser.skipSignal = skipSignal;
    parsePart(partName, cancel, parser);
    // If readPart throws, finish never runs and the parser is dropped with the exception.
    parser.finish();
}

std::string OPCPackage::partData(std::string_view partName, std::uint64_t limit) const {
    return zip_.data(partName, limit);
}

} // namespace Corvalen
