#pragma once

// Test helper: runs the push parser and records its events as short strings.

#include "package/XMLPushParser.h"
#include "base/CorvalenError.h"

#include <string>
#include <string_view>
#include <vector>

namespace Corvalen::Testing {

inline std::string describe(const XEvent& e) {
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

struct EventLog {
    std::vector<std::string> events;
    void operator()(const XEvent& e) { events.push_back(describe(e)); }
};

// Feeds `doc` in chunks of `chunk` bytes (0: one feed) and finishes; returns the events, with
// the error description appended as "error: ..." when the parser throws.
inline std::vector<std::string> parseInChunks(std::string_view doc, std::size_t chunk, bool fastCells = false) {
    EventLog log;
    XMLPushParser parser("t.xlsx: x.xml", log);
    parser.fastCells = fastCells;
    try {
        if (chunk == 0) chunk = doc.size() ? doc.size() : 1;
        for (std::size_t at = 0; at < doc.size(); at += chunk) parser.feed(doc.substr(at, chunk));
        parser.finish();
    } catch (const CorvalenError& e) {
        log.events.push_back("error: " + e.description());
    }
    return log.events;
}

// Feeds `doc` split at the given offsets.
inline std::vector<std::string> parseSplit(std::string_view doc, const std::vector<std::size_t>& cuts) {
    EventLog log;
    XMLPushParser parser("t.xlsx: x.xml", log);
    try {
        std::size_t at = 0;
        for (std::size_t cut : cuts) {
            parser.feed(doc.substr(at, cut - at));
            at = cut;
        }
        parser.feed(doc.substr(at));
        parser.finish();
    } catch (const CorvalenError& e) {
        log.events.push_back("error: " + e.description());
    }
    return log.events;
}

} // namespace Corvalen::Testing
