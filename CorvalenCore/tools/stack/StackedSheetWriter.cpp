/*
 * Writes the stacked sheet's part into the zip without holding its rows in memory. readSheetLook
 * takes the tab colour and text direction from the first source's sheet. The prolog and epilog are
 * built from the frame and deflated on their own, and the spool's already deflated rows are copied
 * between them. The entry's CRC and size are combined from the three pieces, so the rows are never
 * decompressed or deflated again.
 */
#include "tools/stack/StackedSheetWriter.h"

#include "base/CorvalenError.h"
#include "package/CRC32.h"
#include "package/XMLNamespaces.h"
#include "package/XMLEscaping.h"
#include "package/XMLPushParser.h"
#include "package/XMLWriter.h"
#include "platform/DeflatedRun.h"
#include "platform/FileIO.h"
#include "workbook/A1.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace Corvalen {

namespace {

// Ends the look scan at the cell data; never leaves this file.
struct Stop {};

// One buffer of this size serves both the deflate output and the file copy.
constexpr std::size_t chunkBytes = 1'048'576;

} // namespace

// Only start events before sheetData are looked at. tabColor is kept whole with its attributes,
// and each sheetView sets the direction when its rightToLeft is "1" or "true". A failure or the
// end of the scan keeps whatever was read before it.
SheetLook readSheetLook(const SourceWorkbook& workbook, const SheetRef& sheet) {
    SheetLook look;
    auto handler = [&look](const XEvent& event) {
        if (event.kind != XEvent::Kind::start) return;
        const std::string_view name = XML::localName(event.name);
        if (name == "tabColor") {
            look.tabColor = XElement("tabColor", std::vector<XAttr>(event.attrs.begin(), event.attrs.end())).xmlData();
        } else if (name == "sheetView") {
            for (const XAttr& attr : event.attrs)
                if (attr.name == "rightToLeft") {
                    look.rightToLeft = attr.value == "1" || attr.value == "true";
                    break;
                }
        } else if (name == "sheetData") {
            // Stops the stream once cells begin, so the cell data is never parsed for the look.
            throw Stop{};
        }
    };
    try {
        XMLPushParser parser(sheet.name, handler);
        workbook.package().streamPart(sheet.part, {}, parser);
    } catch (...) {
        // The stop and every failure alike: the look is what was read before.
    }
    return look;
}

namespace {

std::string prologOf(const StackedSheetFrame& frame) {
    std::string prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"";
    prolog += XML::mainNamespace;
    prolog += "\" xmlns:r=\"";
    prolog += XML::officeRelationshipsNamespace;
    prolog += "\">";
    // The tab colour is the only child put into sheetPr.
    if (frame.look.tabColor) prolog += "<sheetPr>" + *frame.look.tabColor + "</sheetPr>";
    prolog += "<sheetViews><sheetView";
    if (frame.look.rightToLeft) prolog += " rightToLeft=\"1\"";
    prolog += " workbookViewId=\"0\" tabSelected=\"1\">";
    // The frozen pane splits after row 1, keeping the output's header row in view while scrolling.
    if (frame.freezeHeader)
        prolog += "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>";
    prolog += "</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    // An empty cols element is left out, not written as <cols/>.
    if (!frame.cols.elements().empty()) prolog += frame.cols.xmlData();
    prolog += "<sheetData>";
    return prolog;
}

std::string epilogOf(const StackedSheetFrame& frame) {
    std::string epilog = "</sheetData>";
    // A columnCount of 7 and a lastRow of 101 give ref A1:G101. An empty frame gets no filter.
    if (frame.lastRow >= 1 && frame.columnCount > 0)
        epilog += "<autoFilter ref=\"A1:" + A1::columnLetters(frame.columnCount) + std::to_string(frame.lastRow) + "\"/>";
    if (!frame.merges.empty()) {
        epilog += "<mergeCells count=\"" + std::to_string(frame.merges.size()) + "\">";
        for (const XElement& merge : frame.merges) epilog += merge.xmlData();
        epilog += "</mergeCells>";
    }
    epilog += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
              "</worksheet>";
    return epilog;
}

// The file's bytes into the sink, a chunk at a time through `buffer`.
void copyFile(const FileCalls::FilePlace& path, ZipSink& sink, std::uint8_t* buffer) {
    FileIO::UniqueFd fd;
    const std::string relative = path.relative();
    for (;;) {
        // openat resolves the name against the spool's folder descriptor. An interrupted call is
        // retried, and any other error becomes cannotWrite with the system's reason.
        const int opened = ::openat(path.folder, relative.c_str(), O_RDONLY | O_CLOEXEC);
        if (opened >= 0) {
            fd = FileIO::UniqueFd(opened);
            break;
        }
        if (errno != EINTR) throw CorvalenError::cannotWrite(CorvalenError::reasonForErrno(errno));
    }
    for (;;) {
        // Reads up to one chunk at a time; a read of 0 means the whole file has been copied.
        const ssize_t n = ::read(fd.get(), buffer, chunkBytes);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw CorvalenError::cannotWrite(CorvalenError::reasonForErrno(errno));
        }
        if (n == 0) return;
        sink.write(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace

void writeStackedSheet(ZipFileWriter& zip, const std::string& part, const StackedSheetFrame& frame,
                       const RowsSpool& rows) {
    const std::string prolog = prologOf(frame);
    const std::string epilog = epilogOf(frame);
    // The spool's stream starts afresh and ends on a byte boundary: the three runs decode as one
    // stream when the prolog's run ends on a boundary too and only the epilog's run is final.
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[chunkBytes]);
    RawDeflate deflate;
    auto deflated = [&](std::string_view text, DeflateEnding ending) {
        std::string out;
        auto append = [&out](const std::uint8_t* bytes, std::size_t count) {
            out.append(reinterpret_cast<const char*>(bytes), count);
        };
        deflateRun(deflate, text, ending, buffer.get(), chunkBytes, append);
        // Resetting keeps the epilog's run from referring back into the prolog's bytes, which in
        // the decoded entry lie beyond the spool's rows.
        deflate.reset();
        return out;
    };
    const std::string head = deflated(prolog, DeflateEnding::aligned);
    const std::string tail = deflated(epilog, DeflateEnding::last);
    // combine(a, b, length of b) gives the CRC of a followed by b. So the entry's CRC covers
    // prolog, rows and epilog in order without reading the rows again.
    const std::uint32_t prologCRC = CRC32::update(0, prolog.data(), prolog.size());
    const std::uint32_t epilogCRC = CRC32::update(0, epilog.data(), epilog.size());
    const std::uint32_t crc = CRC32::combine(CRC32::combine(prologCRC, rows.crc(), rows.size()), epilogCRC, epilog.size());
    const std::uint64_t size = prolog.size() + rows.size() + epilog.size();

    // The compressed size is the sum of the three runs, and the uncompressed size the sum of the
    // three texts, so the entry's sizes are known before any byte is copied.
    zip.addDeflated(part, crc, head.size() + rows.compressedSize() + tail.size(), size, [&](ZipSink& sink) {
        sink.writeString(head);
        copyFile(rows.path(), sink, buffer.get());
        sink.writeString(tail);
    });
}

} // namespace Corvalen
