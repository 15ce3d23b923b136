#include "tools/stack/StackedSheetWriter.h"

#include "base/CorvalenError.h"
#include "package/XMLNamespaces.h"
#include "package/XMLPushParser.h"
#include "package/XMLWriter.h"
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

constexpr std::size_t chunkBytes = 1'048'576;

std::string_view localName(std::string_view name) {
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

} // namespace

SheetLook readSheetLook(const SourceWorkbook& workbook, const SheetRef& sheet) {
    SheetLook look;
    auto handler = [&look](const XEvent& event) {
        if (event.kind != XEvent::Kind::start) return;
        const std::string_view name = localName(event.name);
        if (name == "tabColor") {
            look.tabColor = XElement("tabColor", std::vector<XAttr>(event.attrs.begin(), event.attrs.end())).xmlData();
        } else if (name == "sheetView") {
            for (const XAttr& attr : event.attrs)
                if (attr.name == "rightToLeft") {
                    look.rightToLeft = attr.value == "1" || attr.value == "true";
                    break;
                }
        } else if (name == "sheetData") {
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

void writeStackedSheet(ZipSink& sink, const StackedSheetFrame& frame, const std::filesystem::path& rowsFile) {
    std::string prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"";
    prolog += XML::mainNamespace;
    prolog += "\" xmlns:r=\"";
    prolog += XML::officeRelationshipsNamespace;
    prolog += "\">";
    if (frame.look.tabColor) prolog += "<sheetPr>" + *frame.look.tabColor + "</sheetPr>";
    prolog += "<sheetViews><sheetView";
    if (frame.look.rightToLeft) prolog += " rightToLeft=\"1\"";
    prolog += " workbookViewId=\"0\" tabSelected=\"1\">";
    if (frame.freezeHeader)
        prolog += "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>";
    prolog += "</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    if (!frame.cols.elements().empty()) prolog += frame.cols.xmlData();
    prolog += "<sheetData>";
    sink.writeString(prolog);

    FileIO::UniqueFd fd;
    for (;;) {
        const int opened = ::open(rowsFile.c_str(), O_RDONLY | O_CLOEXEC);
        if (opened >= 0) {
            fd = FileIO::UniqueFd(opened);
            break;
        }
        if (errno != EINTR) throw CorvalenError::cannotWrite(CorvalenError::reasonForErrno(errno));
    }
    const std::unique_ptr<char[]> buffer(new char[chunkBytes]);
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.get(), chunkBytes);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw CorvalenError::cannotWrite(CorvalenError::reasonForErrno(errno));
        }
        if (n == 0) break;
        sink.write(buffer.get(), static_cast<std::size_t>(n));
    }

    std::string epilog = "</sheetData>";
    if (frame.lastRow >= 1 && frame.columnCount > 0)
        epilog += "<autoFilter ref=\"A1:" + A1::columnLetters(frame.columnCount) + std::to_string(frame.lastRow) + "\"/>";
    if (!frame.merges.empty()) {
        epilog += "<mergeCells count=\"" + std::to_string(frame.merges.size()) + "\">";
        for (const XElement& merge : frame.merges) epilog += merge.xmlData();
        epilog += "</mergeCells>";
    }
    epilog += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
              "</worksheet>";
    sink.writeString(epilog);
}

} // namespace Corvalen
