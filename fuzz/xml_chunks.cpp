// Differential: the same bytes fed in random chunk sizes give the same events (or the same error)
// as one feed, with the worksheet cell fast path off and on.

#include "package/XMLPushParser.h"
#include "base/CorvalenError.h"

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Corvalen;

std::string describe(const XEvent& e) {
    switch (e.kind) {
    case XEvent::Kind::start: {
        std::string s = "<" + std::string(e.name);
        for (const XAttr& a : e.attrs) s += " " + a.name + "=[" + a.value + "]";
        return s + (e.selfClosing ? "/>" : ">");
    }
    case XEvent::Kind::end: return "</" + std::string(e.name) + ">";
    case XEvent::Kind::text: return "T:" + std::string(e.text);
    case XEvent::Kind::other: return "O:" + std::string(e.text);
    case XEvent::Kind::cell: return "cell";
    }
    return "?";
}

std::vector<std::string> run(std::string_view doc, bool fastCells, std::uint32_t seed, bool skipSome) {
    std::vector<std::string> events;
    XMLPushParser::SkipSignal skip;
    auto handler = [&](const XEvent& e) {
        events.push_back(describe(e));
        // Skip every element whose name starts with "s", to exercise skip mode as well.
        if (skipSome && e.kind == XEvent::Kind::start && !e.name.empty() && e.name[0] == 's') skip.request = true;
    };
    XMLPushParser parser("f.xlsx: x.xml", handler);
    parser.fastCells = fastCells;
    parser.skipSignal = &skip;
    try {
        if (seed == 0) {
            parser.feed(doc);
        } else {
            std::mt19937 random(seed);
            // The first chunk holds at least 3 bytes: the byte-order-mark rules look at it alone.
            std::size_t at = std::min<std::size_t>(doc.size(), 3 + random() % 8);
            parser.feed(doc.substr(0, at));
            while (at < doc.size()) {
                const std::size_t size = (random() % 4 == 0) ? random() % 64 : random() % 4;
                parser.feed(doc.substr(at, size));
                at += size;
            }
        }
        parser.finish();
    } catch (const CorvalenError& e) {
        events.push_back("error: " + e.description());
    }
    return events;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint32_t seed = data[0] + 1u;
    const std::string_view doc(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const bool fastCells : {false, true}) {
        for (const bool skipSome : {false, true}) {
            const auto whole = run(doc, fastCells, 0, skipSome);
            if (run(doc, fastCells, seed, skipSome) != whole) std::abort();
            if (run(doc, fastCells, seed * 7919u, skipSome) != whole) std::abort();
        }
    }
    return 0;
}
