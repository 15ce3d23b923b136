// Shared-strings parts: reading never fails other than with CorvalenError, reads the same in
// chunks with or without the item fast path; a plain item written
// back with the table builder reads back as the same item, a table of plain items reads back
// with as many items, and staged texts get the indices that interning them one by one gives.

#include "package/XMLPushParser.h"
#include "platform/UnicodeText.h"
#include "base/CorvalenError.h"
#include "workbook/SSTBuilder.h"
#include "workbook/SharedStrings.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Corvalen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view part(reinterpret_cast<const char*>(data), size);
    SharedStringList list;
    try {
        list = SharedStrings::readData(part, "f.xlsx", "f.xlsx: xl/sharedStrings.xml", 5'000, 1 << 20);
    } catch (const CorvalenError&) {
        return 0;
    }
    // The same part fed in two chunks reads the same, its usual items read whole (as above) or
    // through their events.
    for (const bool fast : {false, true}) {
        SharedStringReader reader("f.xlsx", 5'000, 1 << 20);
        auto item = [&reader](std::string_view text, std::span<const XAttr> attrs) { reader.item(text, attrs); };
        XMLPushParser parser("f.xlsx: xl/sharedStrings.xml", reader);
        if (fast) parser.fastItems = item;
        const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
        parser.feed(part.substr(0, cut));
        parser.parse(false);
        parser.feed(part.substr(cut));
        parser.finish();
        if (!(reader.take() == list)) std::abort();
    }
    SSTBuilder sst;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const SharedStringRef item = list[i];
        if (item.isRich && !item.rawStored) std::abort();
        if (!UnicodeText::isValidUTF8(item.plain)) std::abort();
        // An entity written before a combining mark does not read back as one (the decoder takes
        // characters as grapheme clusters), so such texts are left out of the round trip.
        bool markupBeforeNonASCII = false;
        for (std::size_t k = 0; k + 1 < item.plain.size(); ++k)
            if ((item.plain[k] == '&' || item.plain[k] == '<' || item.plain[k] == '>') &&
                static_cast<unsigned char>(item.plain[k + 1]) >= 0x80)
                markupBeforeNonASCII = true;
        if (!item.rawStored && !markupBeforeNonASCII) {
            const SharedStringList back =
                SharedStrings::readData("<sst>" + SharedStrings::itemXML(item.plain) + "</sst>", "f", "f: p", 2, 1 << 22);
            if (back.size() != 1 || back[0].plain != item.plain || back[0].rawStored) std::abort();
        }
        // An item is shared only with byte-identical ones: its index holds exactly its bytes.
        const std::string xml = item.xml();
        if (sst.added(sst.add(xml)) != xml) std::abort();
    }
    // Texts staged first and interned after (plain ones looked up without their item XML, short
    // ones in the index slots) get the indices that interning each text gives.
    {
        SSTBuilder staged, direct;
        staged.maxNew = direct.maxNew = 64;
        const std::size_t batch = size == 0 ? 1 : 1 + data[size - 1] % 16;
        for (std::size_t first = 0; first < list.size(); first += batch) {
            const std::size_t end = std::min(list.size(), first + batch);
            for (std::size_t i = first; i < end; ++i) staged.stageText(list[i].plain);
            for (std::size_t i = first; i < end; ++i)
                if (staged.internStaged(list[i].plain) != direct.internText(list[i].plain)) std::abort();
        }
        std::string a, b;
        auto sinkA = [&](std::string_view bytes) { a += bytes; };
        auto sinkB = [&](std::string_view bytes) { b += bytes; };
        staged.write(sinkA);
        direct.write(sinkB);
        if (a != b || staged.references() != direct.references()) std::abort();
    }
    std::string written;
    auto sink = [&](std::string_view bytes) { written += bytes; };
    sst.write(sink);
    // Stored items keep what the parser gave (odd names, nested items), which need not read back
    // item for item; a table of plain items must.
    bool allPlain = true;
    for (std::size_t i = 0; i < list.size(); ++i) allPlain = allPlain && !list[i].rawStored;
    try {
        const SharedStringList again = SharedStrings::readData(written, "f", "f: p", 1 << 20, 1 << 24);
        if (allPlain && again.size() != static_cast<std::size_t>(sst.count())) std::abort();
    } catch (const CorvalenError&) {
        if (allPlain) std::abort();
    }
    return 0;
}
