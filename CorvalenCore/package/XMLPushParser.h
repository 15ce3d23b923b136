#pragma once

#include "package/FunctionRef.h"
#include "package/XAttr.h"
#include "package/XEvent.h"
#include "package/Cell.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

// Incremental XML tokenizer over raw UTF-8 chunks. It reads the small subset of XML that package
// parts use, refuses document type declarations and UTF-16, bounds depth, attributes and the size
// of a waiting token, and keeps only the unfinished token between chunks.
class XMLPushParser {
public:
    using Handler = FunctionRef<void(const XEvent&)>;

    // Shared between the caller and its handler: set `request` while handling a start event to
    // skip that element's subtree (its end event still comes, after its matching end tag).
    class SkipSignal {
    public:
        bool request = false;
    };

    static constexpr std::size_t pendingTokenLimit = std::size_t{16} << 20;

    // The handler must outlive the parser (it is referenced, not copied).
    template <class F>
    XMLPushParser(std::string label, F& handler) : XMLPushParser(std::move(label), Handler(handler), 0) {}
    XMLPushParser(const XMLPushParser&) = delete;
    XMLPushParser& operator=(const XMLPushParser&) = delete;

    // The shared-string item fast path: a "<si>" at depth 1 whose only child is one t (without
    // attributes or with xml:space="preserve") holding text only, is read whole and handed over
    // as the t's text as written (entities not decoded) and attributes, instead of its events.
    using ItemHandler = FunctionRef<void(std::string_view text, std::span<const XAttr> attrs)>;

    // Set by the caller before the first chunk.
    bool fastCells = false;
    ItemHandler fastItems;
    SkipSignal* skipSignal = nullptr;

    void feed(const char* bytes, std::size_t count);
    void feed(std::string_view bytes) { feed(bytes.data(), bytes.size()); }
    // Delivers every complete buffered token; with `final`, the buffered bytes end the document.
    void parse(bool final);
    // parse(final) and the end check ("the XML ends early").
    void finish();

    std::int64_t depth() const { return depth_; }
    bool rootSeen() const { return rootSeen_; }
    const std::string& label() const { return label_; }

    // The process-wide interned names, in table order.
    static const std::array<std::string, 14>& internedNames();
    // The interned text for a name's bytes, or nullptr.
    static const std::string* internedName(const char* bytes, std::size_t count);

private:
    XMLPushParser(std::string label, Handler handler, int);

    enum class FastResult : std::uint8_t {
        read, // read whole: handed over (a cell through emitCell) and `end` is past its last ">"
        more, // the bytes end before the element could be read or refused
        no,   // a shape the fast path does not read: the tokenizer reads it as ordinary markup
    };

    // The worksheet cell fast path (XMLFastCell.cpp). The tokenizer calls it when fastCells is
    // on, depth is 3 and "<c" is followed by a space, "/" or ">". It reads the c element whose
    // "<" is at bytes[i], using only bytes i..n-1:
    //  - read whole: emits the cell through emitCell, sets `end` past its last ">", answers `cell`;
    //  - cut short by the end of the bytes: answers `more`; the tokenizer waits and asks again
    //    from the same "<" once the cell's buffered bytes have doubled (linear work on a long
    //    cell); past pendingTokenLimit, or at the end of input, it reads the cell as markup;
    //  - any other shape: answers `no`, decided from bytes before n only, so the tokenizer does
    //    not ask again about that cell and reads it as markup.
    FastResult fastCell(const char* bytes, std::size_t n, std::size_t i, std::size_t& end);
    void emitCell(const Cell& cell);
    // The shared-string item fast path (XMLFastItem.cpp), asked as fastCell is about the si
    // element whose "<si>" is at bytes[i].
    FastResult fastItem(const char* bytes, std::size_t n, std::size_t i, std::size_t& end);

    std::size_t tokenize(const char* p, std::size_t n, bool final);
    bool skipAhead(const char* p, std::size_t n, std::size_t& i);
    std::size_t startTag(const char* p, std::size_t i, std::size_t gt);
    std::string_view text(const char* bytes, std::size_t count, std::string& scratch);
    std::string_view name(const char* bytes, std::size_t count, std::string& scratch);
    void emit(const XEvent& event) { handler_(event); }
    [[noreturn]] void fail(const char* detail) const;

    enum class SkipToken : std::uint8_t { none, tag, endTag, comment, cdata, pi, bang };

    std::string buf_;
    std::int64_t depth_ = 0;
    bool rootSeen_ = false;
    bool firstChunk_ = true;
    Handler handler_;
    std::string label_;
    std::size_t resume_ = 0;
    std::uint8_t resumeQuote_ = 0;
    bool skipping_ = false;
    std::int64_t skipDepth_ = 0;
    std::string skipName_;
    // Skip mode resumes a waiting token from a small state instead of keeping its bytes.
    SkipToken skipToken_ = SkipToken::none;
    std::uint8_t skipQuote_ = 0;
    bool skipSlash_ = false; // the last byte of a waiting tag was "/"
    // A fast path asks again about a waiting element only once its buffered bytes have doubled;
    // a waiting element it refused is not asked about again.
    std::size_t fastWait_ = 0;

    // Reused across events, so a warm parser does not allocate per event.
    std::vector<XAttr> attrs_;
    std::string nameScratch_, textScratch_, valueScratch_, spaceScratch_;
    // The fast path refills one cell, and reuses a formula extension the handler did not keep.
    Cell fastScratch_;
    CellExtRef fastSpareExt_;
};

namespace XML {

// Parses a whole document held in memory (fast path off, no skip signal) and checks its end.
void parseDocument(std::string_view data, const std::string& label, XMLPushParser::Handler handler);

template <class F>
void parse(std::string_view data, const std::string& label, F&& handler) {
    parseDocument(data, label, XMLPushParser::Handler(handler));
}

} // namespace XML

} // namespace Corvalen
