#pragma once

#include "package/XEvent.h"
#include "package/XMLWriter.h"
#include "package/SharedStringEscapes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

class OPCPackage;

// One shared-string item: the text a cell shows and, for anything but a single plain t, the
// whole si element so that runs and phonetic text can be written back.
struct SharedString {
    std::string plain;
    std::optional<std::string> rawStored;
    bool isRich = false; // rawStored holds a run

    SharedString() = default;
    explicit SharedString(std::string plain) : plain(std::move(plain)) {}
    SharedString(std::string itemXML, std::string plain);

    // The item XML: rawStored, or the item of the plain text.
    std::string xml() const;

    friend bool operator==(const SharedString&, const SharedString&) = default;
};

// A read item lent by a SharedStringList (valid while the list is unchanged).
struct SharedStringRef {
    std::string_view plain;
    std::optional<std::string_view> rawStored;
    bool isRich = false;

    std::string xml() const;
    SharedString value() const;
};

// The items of a shared-strings part, held compactly: every item's bytes in one buffer,
// addressed by one 32-bit end offset and one kind byte per item, the kind bytes only once an item
// is not plain (most lists never hold one).
class SharedStringList {
public:
    // The most bytes the list can address.
    static constexpr std::size_t maxBytes = UINT32_MAX;

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    // Every item is a single plain text (none stored, none rich).
    bool allPlain() const { return kinds_.empty(); }
    // Inline: the analysis steps look up an item at every visit of a cell.
    [[gnu::always_inline]] SharedStringRef operator[](std::size_t index) const {
        const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
        const std::string_view item(bytes_.data() + begin, ends_[index] - begin);
        if (kinds_.empty() || kinds_[index] == 0) return {item, std::nullopt, false};
        return stored(item, kinds_[index]);
    }

    // Room for this many item bytes and items, so that a known part size spares regrowing.
    void reserve(std::size_t bytes, std::size_t items);

    void append(std::string_view plain);
    void append(std::string_view itemXML, std::string_view plain);
    void append(const SharedString& item);

    // Bytes held by the list's own storage (capacity, not length).
    std::size_t memoryBytes() const;
    // Bytes of item text held (what append(..) of every item added).
    std::size_t byteCount() const { return bytes_.size(); }

    friend bool operator==(const SharedStringList&, const SharedStringList&) = default;

private:
    void reserveFor(std::size_t more);
    // A stored item: the 4-byte length of its plain text, the plain text and the item XML.
    static SharedStringRef stored(std::string_view item, std::uint8_t kind);

    std::string bytes_;
    std::vector<std::uint32_t> ends_;
    std::vector<std::uint8_t> kinds_; // 0 plain, 1 stored, 2 stored and rich; none while all are plain
};

// The shared-strings part reader as an event handler: feed it the part's events, then take the
// items. It throws tooLarge when the text budget or the item limit is passed. The budget counts
// an open item's text (and its XML once it is known not to be plain) as its events arrive.
class SharedStringReader {
public:
    // `partSize`, when known, sizes the list up front (bounded by the limits).
    SharedStringReader(std::string fileName, std::int64_t itemLimit, std::int64_t byteBudget,
                       std::uint64_t partSize = 0);
    SharedStringReader(const SharedStringReader&) = delete;
    SharedStringReader& operator=(const SharedStringReader&) = delete;

    void operator()(const XEvent& event);
    // An item the parser's fast path read whole: <si><t>text</t></si>, the t with `attrs`, the
    // text as written. It makes the entry its events would make.
    void item(std::string_view text, std::span<const XAttr> attrs);
    SharedStringList take() { return std::move(items_); }
    std::int64_t budgetUsed() const { return budget_; }

private:
    void start(const XEvent& event);
    void text(std::string_view raw);
    void end(std::string_view name);
    void finishItem();
    void addPlain(std::string_view plain);
    void added(std::size_t bytes);
    void record(XEvent::Kind kind);
    void gather(std::string_view decoded);
    void checkRunningBudget();
    std::string_view withoutPrefix(std::string_view name) const;
    void renderHeld();
    // The bytes of the item XML so far, rendered or held.
    std::size_t xmlSize() const { return held_ != 0 ? heldBytes_ : xml_.buf.size(); }
    [[noreturn]] void overBudget() const;

    std::string fileName_;
    std::int64_t itemLimit_;
    std::int64_t byteBudget_;
    std::int64_t budget_ = 0;
    SharedStringList items_;

    // The open item.
    bool open_ = false;
    bool inText_ = false;
    std::int64_t rPhDepth_ = 0;
    std::size_t events_ = 0;
    // Whether the events so far can still make a plain item: si without attributes, a t whose
    // attributes are xml:space only, then text events up to the last two.
    bool mayBePlain_ = false;
    XEvent::Kind lastKinds_[2] = {XEvent::Kind::text, XEvent::Kind::text}; // events n-1, n-2
    std::string prefix_;
    XMLWriter xml_;             // the item XML, rendered as the events arrive ...
    bool xmlDropped_ = false;   // ... and dropped once it alone passes the budget
    // While the item may be plain its XML is rarely needed: the events of the usual
    // <si><t>text</t> (t maybe with xml:space="preserve") are held and rendered only once it is
    // not plain. 0: nothing held; 1: si; 2: t open, its text so far in heldText_; 3: t closed.
    int held_ = 0;
    bool heldPreserve_ = false;
    std::size_t heldBytes_ = 0; // the held events as rendered
    std::string heldText_;
    std::string plain_;         // gathered text, underscore escapes decoded ...
    std::string plainTail_;     // ... but for a tail that may begin an escape
    std::string scratch_;
};

namespace SharedStrings {

// Reads a whole shared-strings part from the package, streamed through a push parser.
// Throws corrupt ("the XML ends early"), the parser's and stream's errors, and tooLarge.
SharedStringList read(const OPCPackage& package, std::string_view partPath, std::int64_t itemLimit,
                      std::int64_t byteBudget);

// The same reading over the bytes of a part; `label` is "<file>: <part>".
SharedStringList readData(std::string_view data, const std::string& fileName, const std::string& label,
                          std::int64_t itemLimit, std::int64_t byteBudget);

// The item XML of a single-t item holding `text`.
std::string itemXML(std::string_view text);
// True when that item is plainItemStart + text + plainItemEnd: no escapes, nothing to preserve.
// The text starts and ends with a visible ASCII byte and holds no run of spaces nor line break.
bool isPlainItemText(std::string_view text);
inline constexpr std::string_view plainItemStart = "<si><t>", plainItemEnd = "</t></si>";
void appendItemXML(std::string& out, std::string_view text);

} // namespace SharedStrings

} // namespace Corvalen
