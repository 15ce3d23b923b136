// Shared-strings reading on a generated part of 5,000,000 items beside expat on the same bytes
// with a handler that only gathers each item's text. Both get the bytes in 256 KiB chunks, as the
// package reader hands them over. Also the table builder interning and writing the same texts,
// and interning a convert-like stream of rows beside a std::unordered_map over the same item XML.
// The first lines are the reader and the builder at a quarter of the items and at all of them, in
// this process, best of 3 and of 2.

#include "support/Measure.h"
#include "package/XMLPushParser.h"
#include "workbook/SSTBuilder.h"
#include "workbook/SharedStrings.h"

#include <expat.h>

#include <chrono>
#include <random>
#include <unordered_map>
#include <vector>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace Corvalen;
using Clock = std::chrono::steady_clock;

constexpr std::size_t chunkSize = 256 * 1024;
constexpr std::size_t itemCount = 5'000'000;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Mostly short plain items as spreadsheets hold them, every 16th one with runs, every 64th with
// an entity and every 128th with preserved spaces.
std::string makePart(std::size_t items) {
    const std::string count = std::to_string(items);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\""
                      "http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" + count + "\" "
                      "uniqueCount=\"" + count + "\">";
    xml.reserve(items * 40);
    char buf[160];
    for (std::size_t i = 0; i < items; ++i) {
        int n;
        if (i % 16 == 0)
            n = std::snprintf(buf, sizeof buf, "<si><r><rPr><b/><sz val=\"11\"/></rPr><t>Head %zu</t></r><r><t> tail</t></r></si>", i);
        else if (i % 64 == 1) n = std::snprintf(buf, sizeof buf, "<si><t>R&amp;D %zu</t></si>", i);
        else if (i % 128 == 2) n = std::snprintf(buf, sizeof buf, "<si><t xml:space=\"preserve\"> item %zu </t></si>", i);
        else n = std::snprintf(buf, sizeof buf, "<si><t>Customer %zu</t></si>", i);
        xml.append(buf, static_cast<std::size_t>(n));
    }
    xml += "</sst>";
    return xml;
}

std::size_t readOurs(const std::string& part, std::size_t& memory, std::size_t& used) {
    // Sized from the part, as the package reader does from the entry's size.
    SharedStringReader reader("bench.xlsx", 20'000'000, std::int64_t{512} << 20, part.size());
    XMLPushParser parser("bench.xlsx: xl/sharedStrings.xml", reader);
    for (std::size_t at = 0; at < part.size(); at += chunkSize)
        parser.feed(part.data() + at, std::min(chunkSize, part.size() - at));
    parser.finish();
    const SharedStringList list = reader.take();
    memory = list.memoryBytes();
    used = list.byteCount() + list.size() * 5;
    return list.size();
}

struct ExpatState {
    std::size_t items = 0;
    int inT = 0;
    std::string text;
    std::size_t bytes = 0;
};

void XMLCALL expatStart(void* data, const XML_Char* name, const XML_Char**) {
    auto* s = static_cast<ExpatState*>(data);
    if (std::strcmp(name, "t") == 0) ++s->inT;
    else if (std::strcmp(name, "si") == 0) s->text.clear();
}
void XMLCALL expatEnd(void* data, const XML_Char* name) {
    auto* s = static_cast<ExpatState*>(data);
    if (std::strcmp(name, "t") == 0) --s->inT;
    else if (std::strcmp(name, "si") == 0) {
        ++s->items;
        s->bytes += s->text.size();
    }
}
void XMLCALL expatText(void* data, const XML_Char* text, int length) {
    auto* s = static_cast<ExpatState*>(data);
    if (s->inT > 0) s->text.append(text, static_cast<std::size_t>(length));
}

std::size_t readExpat(const std::string& part) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    ExpatState state;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, expatStart, expatEnd);
    XML_SetCharacterDataHandler(parser, expatText);
    for (std::size_t at = 0; at < part.size(); at += chunkSize) {
        const std::size_t n = std::min(chunkSize, part.size() - at);
        if (XML_Parse(parser, part.data() + at, static_cast<int>(n), 0) == XML_STATUS_ERROR) break;
    }
    XML_Parse(parser, "", 0, 1);
    XML_ParserFree(parser);
    return state.items;
}

template <class F>
void timed(const char* what, std::size_t bytes, F&& run) {
    run(); // warm
    double best = 1e9;
    std::size_t items = 0;
    for (int k = 0; k < 3; ++k) {
        const auto t0 = Clock::now();
        items = run();
        best = std::min(best, seconds(t0, Clock::now()));
    }
    if (bytes == 0)
        std::printf("%-40s %7.2f M texts/s %6.1f ms  (%zu texts)\n", what, static_cast<double>(items) / best / 1e6,
                    best * 1e3, items);
    else
        std::printf("%-40s %7.2f M items/s %8.0f MB/s  (%zu items)\n", what, static_cast<double>(items) / best / 1e6,
                    static_cast<double>(bytes) / 1e6 / best, items);
}

// The texts of a converted CSV's rows: a unique 7-digit id kept as text, two of a few words, a
// note of four kinds, one of 100,000 codes, a flag, and now and then a long free text. The table
// fills to 250,000 items well before the end, after which new texts are refused.
std::vector<std::vector<std::string>> convertRows(std::size_t count) {
    std::mt19937_64 random(7);
    const char* words[] = {"alpha", "Bravo Ltd", "charlie", "K\xC3\xB6ln", "delta", "\xE2\x82\xAC uro", "echo", "foxtrot"};
    const char* notes[] = {"quoted, with comma", "she said \"hi\"", "two\nlines", "plain note text"};
    std::vector<std::vector<std::string>> rows(count);
    char buf[32];
    for (auto& row : rows) {
        const auto r = random();
        std::snprintf(buf, sizeof buf, "%07llu", static_cast<unsigned long long>(r % 10'000'000));
        row.emplace_back(buf);
        row.emplace_back(words[(r >> 44) % 8]);
        row.emplace_back(words[(r >> 47) % 8]);
        row.emplace_back(notes[std::min<std::uint64_t>((r >> 50) % 8, 3)]);
        std::snprintf(buf, sizeof buf, "A%05d", static_cast<int>((r >> 20) % 100000));
        row.emplace_back(buf);
        row.emplace_back((r & 1) ? "true" : "false");
        if ((r >> 60) % 4 == 0) row.emplace_back("some longer free text that runs for a while in this column");
    }
    return rows;
}

// Rows staged a batch at a time and then interned, as the converter does (a batch of 1: each
// row staged just before it is interned).
std::size_t convertOurs(const std::vector<std::vector<std::string>>& rows, std::size_t batch, std::size_t& inTable) {
    SSTBuilder sst;
    std::size_t found = 0, texts = 0;
    for (std::size_t first = 0; first < rows.size(); first += batch) {
        const std::size_t end = std::min(rows.size(), first + batch);
        for (std::size_t r = first; r < end; ++r)
            for (const std::string& text : rows[r]) sst.stageText(text);
        for (std::size_t r = first; r < end; ++r) {
            texts += rows[r].size();
            for (const std::string& text : rows[r]) found += sst.internStaged(text).has_value();
        }
    }
    inTable = found;
    return texts;
}

// The floor: the same item XML made per text, looked up and capped in a standard hash map.
std::size_t convertMap(const std::vector<std::vector<std::string>>& rows, std::size_t& inTable) {
    std::unordered_map<std::string, std::int64_t> map;
    std::string item;
    std::size_t found = 0, texts = 0;
    for (const auto& row : rows)
        for (const std::string& text : row) {
            ++texts;
            item.clear();
            SharedStrings::appendItemXML(item, text);
            auto it = map.find(item);
            if (it == map.end() && map.size() < 250'000)
                it = map.emplace(item, static_cast<std::int64_t>(map.size())).first;
            found += it != map.end();
        }
    inTable = found;
    return texts;
}

} // namespace

// Every text of `count` interned once and once more.
void internTwice(std::size_t count) {
    SSTBuilder sst;
    sst.maxNew = static_cast<std::int64_t>(count);
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < count; ++i) sst.internText("Customer " + std::to_string(i));
}

int main() {
    {
        const std::string quarter = makePart(itemCount / 4), whole = makePart(itemCount);
        std::size_t memory = 0, used = 0;
        BenchSupport::printGrowth("ours, SharedStrings reader", BenchSupport::grouped(itemCount / 4) + " items",
                                  BenchSupport::grouped(itemCount) + " items",
                                  BenchSupport::timedHere([&] { readOurs(quarter, memory, used); }, 3),
                                  BenchSupport::timedHere([&] { readOurs(whole, memory, used); }, 3));
    }
    BenchSupport::printGrowth("ours, SSTBuilder.internText", BenchSupport::grouped(itemCount / 4) + " texts twice",
                              BenchSupport::grouped(itemCount) + " texts twice",
                              BenchSupport::timedHere([] { internTwice(itemCount / 4); }, 2),
                              BenchSupport::timedHere([] { internTwice(itemCount); }, 2));
    const std::string part = makePart(itemCount);
    std::printf("shared-strings part: %.1f MB, %zu items, chunks of %zu KiB\n", part.size() / 1e6, itemCount,
                chunkSize / 1024);
    std::size_t memory = 0, used = 0;
    timed("SharedStrings reader", part.size(), [&] { return readOurs(part, memory, used); });
    timed("expat, gathering t text per item", part.size(), [&] { return readExpat(part); });
    std::printf("item list: %.1f MB allocated (sized from the part), %.1f MB written: %.1f bytes per item\n",
                memory / 1e6, used / 1e6, static_cast<double>(used) / itemCount);

    // The builder: intern every text of the part once and once more, then write the table.
    SSTBuilder sst;
    sst.maxNew = static_cast<std::int64_t>(itemCount);
    const auto t0 = Clock::now();
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < itemCount; ++i) sst.internText("Customer " + std::to_string(i));
    const double internSeconds = seconds(t0, Clock::now());
    std::size_t written = 0;
    auto sink = [&](std::string_view bytes) { written += bytes.size(); };
    const auto t1 = Clock::now();
    sst.write(sink);
    const double writeSeconds = seconds(t1, Clock::now());
    std::printf("%-40s %7.2f M interns/s  (%.1f bytes per item held)\n", "SSTBuilder.internText",
                2.0 * itemCount / internSeconds / 1e6, static_cast<double>(sst.memoryBytes()) / itemCount);
    std::printf("%-40s %7.0f MB/s\n", "SSTBuilder.write", written / 1e6 / writeSeconds);

    const auto rows = convertRows(1'160'000);
    std::size_t texts = 0, ours = 0, floor = 0;
    for (const auto& row : rows) texts += row.size();
    std::printf("convert-like stream: %zu rows, %zu texts\n", rows.size(), texts);
    timed("SSTBuilder, each row staged as it is written", 0, [&] { return convertOurs(rows, 1, ours); });
    timed("SSTBuilder, rows staged 16 at a time", 0, [&] { return convertOurs(rows, 16, ours); });
    timed("unordered_map of item XML (floor)", 0, [&] { return convertMap(rows, floor); });
    std::printf("texts given an index: %zu (ours), %zu (map)\n", ours, floor);
    return 0;
}
