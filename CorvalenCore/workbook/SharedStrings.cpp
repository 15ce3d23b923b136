#include "workbook/SharedStrings.h"

#include "package/XMLEscaping.h"
#include "package/XMLPushParser.h"
#include "platform/UnicodeText.h"
#include "base/CorvalenError.h"
#include "workbook/OPCPackage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unicode/utf8.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Corvalen {

namespace {

bool holdsRun(std::string_view xml) {
    return xml.find("<r>") != std::string_view::npos || xml.find("<r ") != std::string_view::npos;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether the seven bytes at s[u] (an underscore) spell an escape the decoder replaces.
bool escapeAt(std::string_view s, std::size_t u) {
    if (s[u + 1] != 'x' || s[u + 6] != '_') return false;
    for (std::size_t k = 2; k < 6; ++k)
        if (!isHex(s[u + k])) return false;
    const char hi = s[u + 2], next = s[u + 3];
    const bool surrogate = (hi == 'd' || hi == 'D') && ((next >= '8' && next <= '9') || (next >= 'a' && next <= 'f') ||
                                                         (next >= 'A' && next <= 'F'));
    return !surrogate;
}

} // namespace

SharedString::SharedString(std::string itemXML, std::string plainText)
    : plain(std::move(plainText)), rawStored(std::move(itemXML)) {
    isRich = holdsRun(*rawStored);
}

std::string SharedString::xml() const { return rawStored ? *rawStored : SharedStrings::itemXML(plain); }

std::string SharedStringRef::xml() const {
    return rawStored ? std::string(*rawStored) : SharedStrings::itemXML(plain);
}

SharedString SharedStringRef::value() const {
    if (!rawStored) return SharedString(std::string(plain));
    return SharedString(std::string(*rawStored), std::string(plain));
}

// Layout of one item in bytes_: a plain item is its text; a stored item is the 4-byte length of
// its plain text, the plain text and the item XML.
SharedStringRef SharedStringList::stored(std::string_view item, std::uint8_t kind) {
    std::uint32_t plainLength = 0;
    std::memcpy(&plainLength, item.data(), 4);
    return {item.substr(4, plainLength), item.substr(4 + plainLength), kind == 2};
}

void SharedStringList::reserveFor(std::size_t more) {
    if (bytes_.size() + more > maxBytes) throw CorvalenError::tooLarge("The workbook has too many distinct strings.");
}

void SharedStringList::reserve(std::size_t bytes, std::size_t items) {
    bytes_.reserve(std::min(bytes, maxBytes));
    ends_.reserve(items);
}

void SharedStringList::append(std::string_view plain) {
    reserveFor(plain.size());
    bytes_.append(plain);
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    if (!kinds_.empty()) kinds_.push_back(0);
}

void SharedStringList::append(std::string_view itemXML, std::string_view plain) {
    reserveFor(4 + plain.size() + itemXML.size());
    const auto plainLength = static_cast<std::uint32_t>(plain.size());
    char length[4];
    std::memcpy(length, &plainLength, 4);
    bytes_.append(length, 4);
    bytes_.append(plain);
    bytes_.append(itemXML);
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    if (kinds_.empty()) {
        kinds_.reserve(ends_.capacity());
        kinds_.assign(ends_.size() - 1, 0);
    }
    kinds_.push_back(holdsRun(itemXML) ? 2 : 1);
}

void SharedStringList::append(const SharedString& item) {
    if (item.rawStored) append(*item.rawStored, item.plain);
    else append(item.plain);
}

std::size_t SharedStringList::memoryBytes() const {
    return bytes_.capacity() + ends_.capacity() * sizeof(std::uint32_t) + kinds_.capacity();
}

SharedStringReader::SharedStringReader(std::string fileName, std::int64_t itemLimit, std::int64_t byteBudget,
                                       std::uint64_t partSize)
    : fileName_(std::move(fileName)), itemLimit_(itemLimit), byteBudget_(byteBudget) {
    if (partSize == 0) return;
    // Item text is no longer than the part; every item takes at least the 13 bytes of <si><t/></si>.
    // Pages reserved and never written cost no memory.
    const auto budget = static_cast<std::uint64_t>(std::max<std::int64_t>(byteBudget, 0));
    const auto limit = static_cast<std::uint64_t>(std::max<std::int64_t>(itemLimit, 0));
    items_.reserve(static_cast<std::size_t>(std::min(partSize, budget)),
                   static_cast<std::size_t>(std::min(partSize / 13 + 1, limit + 1)));
}

void SharedStringReader::operator()(const XEvent& event) {
    switch (event.kind) {
    case XEvent::Kind::start: start(event); break;
    case XEvent::Kind::end: end(event.name); break;
    case XEvent::Kind::text: text(event.text); break;
    default: break; // comments and processing instructions are neither handled nor recorded
    }
}

void SharedStringReader::record(XEvent::Kind kind) {
    // Event n-2 is no longer one of the last two once event n arrives.
    if (events_ >= 4 && lastKinds_[1] != XEvent::Kind::text) mayBePlain_ = false;
    lastKinds_[1] = lastKinds_[0];
    lastKinds_[0] = kind;
    ++events_;
}

std::string_view SharedStringReader::withoutPrefix(std::string_view name) const {
    if (!prefix_.empty() && name.size() > prefix_.size() && name.starts_with(prefix_) && name[prefix_.size()] == ':')
        name.remove_prefix(prefix_.size() + 1);
    return name;
}

// Renders the held events as the writer would have rendered them on arrival.
void SharedStringReader::renderHeld() {
    static const XAttr preserve[1] = {{"xml:space", "preserve"}};
    const int held = held_;
    held_ = 0;
    xml_.start("si");
    if (held >= 2) {
        xml_.start("t", heldPreserve_ ? std::span<const XAttr>(preserve) : std::span<const XAttr>());
        xml_.rawText(heldText_);
    }
    if (held >= 3) xml_.end("t");
}

void SharedStringReader::start(const XEvent& event) {
    const std::string_view local = XML::localName(event.name);
    if (!open_) {
        if (local != "si") return;
        open_ = true;
        events_ = 0;
        rPhDepth_ = 0;
        plain_.clear();
        plainTail_.clear();
        xml_.buf.clear();
        xml_.pendingOpen = false;
        xmlDropped_ = false;
        mayBePlain_ = event.attrs.empty();
        const std::size_t colon = event.name.find(':');
        prefix_.assign(colon == std::string_view::npos ? std::string_view() : event.name.substr(0, colon));
        held_ = 0;
        // A name with two colons keeps more than the prefix: its XML is written as it comes.
        if (mayBePlain_ && withoutPrefix(event.name) == "si") {
            record(XEvent::Kind::start);
            held_ = 1;
            heldBytes_ = 3; // "<si", left open
            heldText_.clear();
            checkRunningBudget();
            return;
        }
    } else if (events_ == 1) {
        bool onlySpace = local == "t";
        for (const XAttr& a : event.attrs)
            if (a.name != "xml:space") onlySpace = false;
        if (!onlySpace) mayBePlain_ = false;
    }
    record(XEvent::Kind::start);
    if (local == "rPh") ++rPhDepth_;
    else if (local == "t" && rPhDepth_ == 0) inText_ = true;

    const std::string_view name = withoutPrefix(event.name);
    // While the item may be plain, the attributes of its t are xml:space ones.
    if (held_ == 1 && mayBePlain_ && name == "t" &&
        (event.attrs.empty() || (event.attrs.size() == 1 && event.attrs[0].value == "preserve"))) {
        held_ = 2;
        heldPreserve_ = !event.attrs.empty();
        heldBytes_ += heldPreserve_ ? 3 + 21 : 3; // ">", "<t" and ' xml:space="preserve"', left open
    } else {
        if (held_ != 0) renderHeld();
        if (!xmlDropped_) xml_.start(name, event.attrs);
    }
    checkRunningBudget();
}

void SharedStringReader::text(std::string_view raw) {
    if (!open_) return;
    if (events_ == 1) mayBePlain_ = false;
    record(XEvent::Kind::text);
    if (held_ == 2 && mayBePlain_) {
        if (!raw.empty()) heldBytes_ += heldText_.empty() ? 1 + raw.size() : raw.size(); // ">" first
        heldText_.append(raw);
    } else {
        if (held_ != 0) renderHeld();
        if (!xmlDropped_) xml_.rawText(raw);
    }
    if (inText_) {
        scratch_.clear();
        XML::appendDecodedEntities(scratch_, raw);
        gather(scratch_);
    }
    checkRunningBudget();
}

void SharedStringReader::end(std::string_view name) {
    if (!open_) return;
    if (events_ == 1) mayBePlain_ = false;
    record(XEvent::Kind::end);
    const std::string_view local = XML::localName(name);
    const std::string_view stripped = withoutPrefix(name);
    if (held_ == 2 && mayBePlain_ && stripped == "t") {
        held_ = 3;
        heldBytes_ += heldText_.empty() ? 2 : 4; // "/>" or "</t>"
    } else if (!(held_ == 3 && mayBePlain_ && events_ >= 4 && local == "si")) { // a plain item needs no XML
        if (held_ != 0) renderHeld();
        if (!xmlDropped_) xml_.end(stripped);
    }
    if (local == "t") inText_ = false;
    else if (local == "rPh") --rPhDepth_;
    if (local == "si") finishItem();
    else checkRunningBudget();
}

// Appends decoded text, decoding underscore escapes over the joined text of the item: a tail
// that may begin an escape waits for the next text.
void SharedStringReader::gather(std::string_view decoded) {
    if (plainTail_.empty() && decoded.find('_') == std::string_view::npos) {
        plain_.append(decoded);
        return;
    }
    std::string joined = std::move(plainTail_);
    joined.append(decoded);
    plainTail_.clear();
    std::size_t hold = joined.size();
    for (std::size_t i = 0;;) {
        const std::size_t u = joined.find('_', i);
        if (u == std::string::npos) break;
        if (joined.size() - u < 7) {
            hold = u;
            break;
        }
        i = escapeAt(joined, u) ? u + 7 : u + 1;
    }
    SharedStrings::appendDecodedEscapes(plain_, std::string_view(joined).substr(0, hold));
    plainTail_.assign(joined, hold, std::string::npos);
}

void SharedStringReader::checkRunningBudget() {
    const auto limit = static_cast<std::uint64_t>(std::max<std::int64_t>(byteBudget_, 0));
    const std::uint64_t used = static_cast<std::uint64_t>(budget_) + plain_.size() + plainTail_.size();
    if (used > limit) overBudget();
    if (xmlDropped_) {
        if (!mayBePlain_) overBudget(); // its XML alone was already past the budget
        return;
    }
    const std::size_t xmlBytes = xmlSize();
    if (!mayBePlain_ && used + xmlBytes > limit) overBudget();
    if (mayBePlain_ && static_cast<std::uint64_t>(budget_) + xmlBytes > limit) {
        // Needed only if the item turns out not to be plain, and then it cannot fit.
        xmlDropped_ = true;
        held_ = 0;
        std::string().swap(xml_.buf);
        std::string().swap(heldText_);
    }
}

void SharedStringReader::overBudget() const {
    throw CorvalenError::tooLarge(fileName_ + " has too much text to process (more than " +
                                  std::to_string(byteBudget_ / 1'048'576) + " MB of text in its shared strings).")
        .naming(fileName_);
}

void SharedStringReader::finishItem() {
    open_ = false;
    plain_.append(plainTail_);
    plainTail_.clear();
    if (mayBePlain_ && events_ >= 4) {
        addPlain(plain_);
        return;
    }
    if (xmlDropped_) overBudget();
    if (held_ != 0) renderHeld();
    if (!UnicodeText::isValidUTF8(xml_.buf)) xml_.buf = UnicodeText::repairUTF8(xml_.buf);
    if (SharedStringList::maxBytes - items_.byteCount() < 4 + plain_.size() + xml_.buf.size()) overBudget();
    items_.append(xml_.buf, plain_);
    added(xml_.buf.size() + plain_.size());
}

void SharedStringReader::addPlain(std::string_view plain) {
    if (SharedStringList::maxBytes - items_.byteCount() < plain.size()) overBudget();
    items_.append(plain);
    added(plain.size());
}

void SharedStringReader::added(std::size_t bytes) {
    budget_ += static_cast<std::int64_t>(bytes);
    if (budget_ > byteBudget_) overBudget();
    if (static_cast<std::int64_t>(items_.size()) > itemLimit_)
        throw CorvalenError::tooLarge("The workbook has too many distinct strings.");
}

void SharedStringReader::item(std::string_view text, std::span<const XAttr> attrs) {
    if (open_) {
        // Inside an open item (only in a broken part): its events, as the parser would send them.
        XEvent event;
        event.kind = XEvent::Kind::start;
        event.name = "si";
        start(event);
        event.name = "t";
        event.attrs = attrs;
        start(event);
        if (!text.empty()) this->text(text);
        end("t");
        end("si");
        return;
    }
    // What the events leave behind: the t closed, no phonetic run open.
    inText_ = false;
    rPhDepth_ = 0;
    std::string_view plain = text;
    if (text.find('&') != std::string_view::npos) {
        scratch_.clear();
        XML::appendDecodedEntities(scratch_, text);
        plain = scratch_;
    }
    if (SharedStrings::mayHoldEscapes(plain)) {
        plain_.clear();
        plainTail_.clear();
        gather(plain);
        plain_.append(plainTail_);
        plainTail_.clear();
        plain = plain_;
    }
    // The budget the text event would have checked, counting the whole text.
    const auto limit = static_cast<std::uint64_t>(std::max<std::int64_t>(byteBudget_, 0));
    if (static_cast<std::uint64_t>(budget_) + plain.size() > limit) overBudget();
    addPlain(plain);
}

namespace SharedStrings {

SharedStringList read(const OPCPackage& package, std::string_view partPath, std::int64_t itemLimit,
                      std::int64_t byteBudget) {
    const ZipArchive::Entry* entry = package.zip().entry(partPath);
    SharedStringReader reader(package.fileName(), itemLimit, byteBudget, entry ? entry->size : 0);
    auto item = [&reader](std::string_view text, std::span<const XAttr> attrs) { reader.item(text, attrs); };
    XMLPushParser parser(package.partLabel(partPath), reader);
    parser.fastItems = item;
    package.parsePart(partPath, {}, parser);
    parser.finish();
    return reader.take();
}

SharedStringList readData(std::string_view data, const std::string& fileName, const std::string& label,
                          std::int64_t itemLimit, std::int64_t byteBudget) {
    SharedStringReader reader(fileName, itemLimit, byteBudget);
    auto item = [&reader](std::string_view text, std::span<const XAttr> attrs) { reader.item(text, attrs); };
    XMLPushParser parser(label, reader);
    parser.fastItems = item;
    parser.feed(data);
    parser.finish();
    return reader.take();
}

namespace {

bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The scalar that starts at s[i] (U+FFFD for a broken sequence).
char32_t scalarAt(std::string_view s, std::size_t i) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    auto at = static_cast<int32_t>(i);
    UChar32 c = 0;
    U8_NEXT(p, at, static_cast<int32_t>(s.size()), c);
    return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

bool needsPreserve(std::string_view s) {
    if (s.empty()) return false;
    if (s.find('\n') != std::string_view::npos || s.find("  ") != std::string_view::npos) return true;
    if (isWhiteSpace(scalarAt(s, 0))) return true;
    // The first scalar of the last character.
    std::size_t last = s.size() - 1;
    // An ASCII last byte other than white space ends a character whose first scalar is that byte
    // or a prepended mark, neither of them white space; no grapheme scan is needed.
    if (static_cast<unsigned char>(s[last]) < 0x80 && !isWhiteSpace(static_cast<char32_t>(s[last]))) return false;
    bool ascii = true;
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    if (ascii) {
        if (last > 0 && s[last] == '\n' && s[last - 1] == '\r') --last;
    } else {
        const std::size_t count = UnicodeText::graphemeCount(s);
        last = UnicodeText::graphemePrefixBytes(s, count - 1);
    }
    return isWhiteSpace(scalarAt(s, last));
}

// 1 for a byte that cell text keeps as it is and that is no white space (nor starts any: a
// non-ASCII scalar is left to the full path only at the ends), 2 for the space.
constexpr std::array<std::uint8_t, 256> plainBytes = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0x21; c < 0x7F; ++c) t[c] = 1;
    for (int c = 0x80; c < 0x100; ++c) t[c] = 1;
    t['&'] = t['<'] = t['>'] = t['_'] = 0;
    t[0xEF] = 0; // may start a noncharacter
    t[' '] = 2;
    return t;
}();

} // namespace

bool isPlainItemText(std::string_view text) {
    if (text.empty()) return false;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (at(0) >= 0x80 || plainBytes[at(0)] != 1 || at(text.size() - 1) >= 0x80 || plainBytes[at(text.size() - 1)] != 1)
        return false;
    unsigned bad = 0, space = 0;
    const std::size_t middle = text.size() > 2 ? text.size() - 2 : 0;
    const char* const m = text.data() + 1;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: every byte plain or a space, and no space after a space. `links`
    // marks the lanes whose previous lane holds the byte before them in the text.
    const auto check = [&](__m128i v, unsigned links) {
        const __m128i lowest = _mm_set1_epi8(0x20);
        const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(v, lowest), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('&')), _mm_cmpeq_epi8(v, _mm_set1_epi8('<'))),
                         _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')), _mm_cmpeq_epi8(v, _mm_set1_epi8('_'))));
        const __m128i high = _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xEF))),
                                              _mm_cmplt_epi8(v, _mm_setzero_si128()));
        const __m128i spaces = _mm_cmpeq_epi8(v, lowest);
        const __m128i fine = _mm_or_si128(_mm_or_si128(_mm_andnot_si128(special, printable), high), spaces);
        const auto spaceBits = static_cast<unsigned>(_mm_movemask_epi8(spaces));
        const unsigned notFine = static_cast<unsigned>(_mm_movemask_epi8(fine)) ^ 0xFFFFu;
        bad |= notFine | (spaceBits & (spaceBits << 1 | space) & links);
        space = spaceBits >> 15;
    };
    const auto load = [](const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    if (middle >= 16) {
        for (; i + 16 <= middle; i += 16) check(load(m + i), 0xFFFFu);
        // The rest as the last sixteen bytes: lanes already checked are checked again.
        if (i < middle) check(load(m + middle - 16), 0xFFFEu);
        return bad == 0;
    }
    if (middle >= 4) {
        // Two overlapping loads of eight or four bytes in one register (the spare lanes a plain
        // byte); the lane after the seam does not follow it in the text, but every pair of
        // neighbours sits in one of the two halves.
        std::uint64_t lo, hi = 0x6161616161616161ull;
        unsigned seam;
        if (middle >= 8) {
            std::memcpy(&lo, m, 8);
            std::memcpy(&hi, m + middle - 8, 8);
            seam = 1u << 8;
        } else {
            std::uint32_t first, last;
            std::memcpy(&first, m, 4);
            std::memcpy(&last, m + middle - 4, 4);
            lo = first | std::uint64_t{last} << 32;
            seam = 1u << 4;
        }
        check(_mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo)), 0xFFFFu & ~seam);
        return bad == 0;
    }
#endif
    for (; i < middle; ++i) {
        const std::uint8_t kind = plainBytes[static_cast<unsigned char>(m[i])];
        if (kind == 0 || (kind == 2 && space)) return false;
        space = kind == 2;
    }
    return true;
}

void appendItemXML(std::string& out, std::string_view text) {
    if (isPlainItemText(text)) {
        const std::size_t at = out.size();
        out.resize(at + plainItemStart.size() + text.size() + plainItemEnd.size());
        char* p = out.data() + at;
        std::memcpy(p, plainItemStart.data(), plainItemStart.size());
        std::memcpy(p + plainItemStart.size(), text.data(), text.size());
        std::memcpy(p + plainItemStart.size() + text.size(), plainItemEnd.data(), plainItemEnd.size());
        return;
    }
    out += needsPreserve(text) ? "<si><t xml:space=\"preserve\">" : "<si><t>";
    XML::appendEscapedCellText(out, text);
    out += "</t></si>";
}

std::string itemXML(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 20);
    appendItemXML(out, text);
    return out;
}

} // namespace SharedStrings

} // namespace Corvalen
