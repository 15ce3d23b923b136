/*
 * Checks that a whole document held in memory is well-formed XML with namespaces, and names the
 * first fault found as a short phrase. wellFormednessFault runs a Checker, which moves one cursor
 * through the bytes in a fixed order: an optional byte order mark, an optional XML declaration,
 * comments and processing instructions, exactly one root element, then more of those, then the
 * end. The root's content is read by a loop that uses an explicit stack of open elements and a
 * stack of prefix bindings, so deep nesting uses heap memory and not the call stack. Every fault
 * throws a Fault, and the single catch in wellFormednessFault turns it into the returned text.
 */
#include "package/XMLWellFormed.h"
#include "package/XMLBytes.h"

#include "package/XMLEscaping.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Corvalen::XML {

namespace {

// The xml prefix must map to exactly this name and only to it, and no declaration may bind the
// xmlns name.
constexpr std::string_view xmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view xmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// Holds a string literal, so nothing is allocated until the fault is caught and copied.
struct Fault {
    const char* what;
};


// The XML Char set: tab, line feed, carriage return and the scalars from 0x20 up, leaving out
// surrogates, 0xFFFE and 0xFFFF.
bool isChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Allows ":" here, so the name rule accepts any number of colons; qualifiedName then limits how
// they may appear.
bool isNameStart(char32_t c) {
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Adds digits, "-", ".", the middle dot and the combining ranges, which may follow the first
// character but not begin a name.
bool isNameChar(char32_t c) {
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The scalar at s[i] and its length in bytes; length 0 when the bytes there are not UTF-8.
std::pair<char32_t, std::size_t> scalarAt(std::string_view s, std::size_t i) {
    // The caller must keep i below s.size(), because the lead byte is read without a bounds check.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    unsigned char low = 0x80, high = 0xBF;
    // Leads 0xC0, 0xC1 and above 0xF4 are refused, because they could only start overlong
    // sequences or values above 0x10FFFF. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9 with
    // length 2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        // The second byte's range is narrowed: after E0 it must be A0..BF (no overlong form),
        // after ED 80..9F (no surrogates), after F0 90..BF, and after F4 80..8F (nothing past
        // 0x10FFFF).
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {0, 0};
    }
    // A sequence cut off by the end of the bytes counts as not UTF-8.
    if (i + length > s.size()) return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char c = byte(i + k);
        if (k == 1 ? (c < low || c > high) : (c & 0xC0) != 0x80) return {0, 0};
        value = (value << 6) | (c & 0x3F);
    }
    return {value, length};
}

class Checker {
public:
    explicit Checker(std::string_view document) : d_(document) {}

    // The declaration counts only at the very start, after an optional byte order mark, and only
    // when "<?xml" is followed by white space. "<?xml-stylesheet ...?>" therefore goes to
    // processingInstruction, as does "<?xml?>", where the reserved target fails.
    void run() {
        if (at("\xEF\xBB\xBF")) i_ += 3;
        if (at("<?xml") && i_ + 5 < d_.size() && isXMLSpace(d_[i_ + 5])) declaration();
        misc();
        if (i_ == d_.size()) fail("there is no root element");
        if (d_[i_] != '<') fail("there is text outside the root element");
        // The document type declaration is tested before the general "<!" case, so it gets its own
        // message.
        if (at("<!DOCTYPE")) fail("it has a document type declaration");
        if (at("<!")) fail("it has markup that XML does not allow there");
        element();
        misc();
        if (i_ < d_.size())
            fail(d_[i_] == '<' ? "there is markup after the root element" : "there is text outside the root element");
    }

private:
    struct Open {
        std::string_view name;
        // endTag shrinks bindings_ back to this size, which drops the element's own declarations
        // when it closes.
        std::size_t bindings; // how many bindings were in scope before the element's own
    };
    struct Attribute {
        std::string_view name;
        std::string_view raw;
    };

    std::string_view d_;
    std::size_t i_ = 0;
    std::vector<Open> open_;
    // Owns each namespace name, because it is decoded from the raw attribute value and can differ
    // from the bytes.
    std::vector<std::pair<std::string_view, std::string>> bindings_; // prefix to namespace name, innermost last
    // Reused by each start tag, which clears it first.
    std::vector<Attribute> attributes_;

    [[noreturn]] static void fail(const char* what) { throw Fault{what}; }

    // substr clamps at the end of the document, so a test that runs past the last byte answers
    // false.
    bool at(std::string_view s) const { return d_.substr(i_, s.size()) == s; }

    bool skipSpace() {
        const std::size_t from = i_;
        while (i_ < d_.size() && isXMLSpace(d_[i_])) ++i_;
        return i_ > from;
    }

    std::pair<char32_t, std::size_t> scalar(std::size_t k) const {
        const auto found = scalarAt(d_, k);
        if (found.second == 0) fail("it is not UTF-8");
        return found;
    }

    // Characters from i_ to `end`, each one XML allows.
    void characters(std::size_t end) {
        while (i_ < end) {
            const auto [c, length] = scalar(i_);
            if (!isChar(c)) fail("it holds a character that XML does not allow");
            i_ += length;
        }
    }

    // Fails on an empty name; otherwise it stops at the first byte that does not continue a name,
    // or at the end.
    std::string_view name() {
        const std::size_t from = i_;
        if (i_ >= d_.size() || !isNameStart(scalar(i_).first)) fail("a name is not an XML name");
        while (i_ < d_.size()) {
            const auto [c, length] = scalar(i_);
            if (!isNameChar(c)) break;
            i_ += length;
        }
        return d_.substr(from, i_ - from);
    }

    // A name with at most one ":", which neither begins nor ends it and has a name start after it.
    void qualifiedName(std::string_view qname) const {
        const std::size_t colon = qname.find(':');
        if (colon == std::string_view::npos) return;
        if (colon == 0 || colon + 1 == qname.size() || qname.find(':', colon + 1) != std::string_view::npos ||
            !isNameStart(scalarAt(qname, colon + 1).first))
            fail("a name is not a qualified name");
    }

    // Scans from the innermost binding outward, so a redeclared prefix shadows the outer one.
    // Every caller passes a non-empty prefix taken from before a colon.
    std::string_view namespaceOf(std::string_view prefix) const {
        if (prefix == "xml") return xmlNamespace;
        for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
            if (it->first == prefix) return it->second;
        fail("a namespace prefix is not declared");
    }

    // Only the five predefined entities can be named, because documents with a document type
    // declaration are refused.
    void reference() {
        ++i_; // "&"
        if (at("#")) {
            ++i_;
            // Only a lowercase "x" starts hex, so "&#X41;" fails at the "X".
            const bool hex = at("x");
            if (hex) ++i_;
            std::uint32_t value = 0;
            std::size_t digits = 0;
            for (; i_ < d_.size() && d_[i_] != ';'; ++i_, ++digits) {
                const char c = d_[i_];
                std::uint32_t digit = 0;
                if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
                else if (hex && c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
                else if (hex && c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
                else fail("a character reference is malformed");
                // Clamping at 0x110000 keeps a long run of digits from wrapping around to an
                // allowed value: "&#x110000000;" stays at 0x110000, and isChar refuses it.
                value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
            }
            // A reference that reaches the end of the bytes without ";", or with no digits as in
            // "&#;", is malformed.
            if (i_ >= d_.size() || digits == 0) fail("a character reference is malformed");
            if (!isChar(value)) fail("a character reference names a character that XML does not allow");
            ++i_;
            return;
        }
        if (i_ >= d_.size() || !isNameStart(scalar(i_).first)) fail("an & does not begin a reference");
        const std::string_view entity = name();
        if (entity != "amp" && entity != "lt" && entity != "gt" && entity != "quot" && entity != "apos")
            fail("a reference names an entity that is not defined");
        if (!at(";")) fail("a reference is not closed");
        ++i_;
    }

    void text() {
        while (i_ < d_.size() && d_[i_] != '<') {
            if (d_[i_] == '&') {
                reference();
            } else {
                // Each scalar is checked by itself, so a "]]>" is caught wherever it starts.
                if (at("]]>")) fail("text holds ]]>");
                characters(i_ + scalar(i_).second);
            }
        }
    }

    // Skips "<!--". The first "--" after that must be followed by ">": "<!---->" passes, while
    // "<!-- a -- b -->" and "<!-- a --->" fail.
    void comment() {
        i_ += 4;
        const std::size_t dashes = d_.find("--", i_);
        if (dashes == std::string_view::npos) fail("a comment is not closed");
        characters(dashes);
        if (dashes + 2 >= d_.size() || d_[dashes + 2] != '>') fail("a comment holds --");
        i_ = dashes + 3;
    }

    void cdata() {
        i_ += 9;
        const std::size_t end = d_.find("]]>", i_);
        if (end == std::string_view::npos) fail("a CDATA section is not closed");
        characters(end);
        i_ = end + 3;
    }

    // Skips "<?". The target must be followed either by "?>" or by white space and then data up to
    // the first "?>". Targets spelled "xml" in any case are reserved.
    void processingInstruction() {
        i_ += 2;
        const std::string_view target = name();
        if (target.find(':') != std::string_view::npos) fail("a processing instruction target holds a colon");
        if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l')
            fail("a processing instruction target is reserved");
        if (at("?>")) {
            i_ += 2;
            return;
        }
        if (!skipSpace()) fail("a processing instruction is malformed");
        const std::size_t end = d_.find("?>", i_);
        if (end == std::string_view::npos) fail("a processing instruction is not closed");
        characters(end);
        i_ = end + 2;
    }

    // Used only for the declaration's pseudo-attributes. The value must end at the same kind of
    // quote that opened it, and the caller checks its contents.
    std::string_view quotedValue() {
        skipSpace();
        if (!at("=")) fail("the XML declaration is malformed");
        ++i_;
        skipSpace();
        if (i_ >= d_.size() || (d_[i_] != '"' && d_[i_] != '\'')) fail("the XML declaration is malformed");
        const char quote = d_[i_++];
        const std::size_t end = d_.find(quote, i_);
        if (end == std::string_view::npos) fail("the XML declaration is malformed");
        const std::string_view value = d_.substr(i_, end - i_);
        i_ = end + 1;
        return value;
    }

    // Version, encoding and standalone must come in that order, each after white space. The
    // version must be "1." plus digits, so "1.0" passes while "1." and "2.0" fail. The encoding is
    // compared without regard to case, so "utf-8" passes.
    void declaration() {
        i_ += 5;
        skipSpace();
        if (!at("version")) fail("the XML declaration is malformed");
        i_ += 7;
        const std::string_view version = quotedValue();
        if (version.size() < 3 || version.substr(0, 2) != "1." ||
            version.find_first_not_of("0123456789", 2) != std::string_view::npos)
            fail("the XML declaration is malformed");
        bool space = skipSpace();
        if (space && at("encoding")) {
            i_ += 8;
            const std::string_view encoding = quotedValue();
            std::string upper(encoding);
            for (char& c : upper)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (upper != "UTF-8") fail("the XML declaration names an encoding other than UTF-8");
            space = skipSpace();
        }
        if (space && at("standalone")) {
            i_ += 10;
            const std::string_view standalone = quotedValue();
            if (standalone != "yes" && standalone != "no") fail("the XML declaration is malformed");
            skipSpace();
        }
        if (!at("?>")) fail("the XML declaration is malformed");
        i_ += 2;
    }

    // White space, comments and processing instructions outside the root element.
    void misc() {
        while (true) {
            skipSpace();
            if (at("<!--")) comment();
            else if (at("<?")) processingInstruction();
            else return;
        }
    }

    // Returns the raw text between the quotes, with its references checked but not decoded, and
    // leaves i_ past the closing quote.
    std::string_view attributeValue() {
        if (i_ >= d_.size() || (d_[i_] != '"' && d_[i_] != '\'')) fail("an attribute value is not quoted");
        const char quote = d_[i_++];
        const std::size_t from = i_;
        while (true) {
            if (i_ >= d_.size()) fail("an attribute value is not closed");
            const char c = d_[i_];
            if (c == quote) break;
            if (c == '<') fail("an attribute value holds <");
            if (c == '&') reference();
            else characters(i_ + scalar(i_).second);
        }
        return d_.substr(from, i_++ - from);
    }

    // The syntax pass refuses attribute names written twice, byte for byte. The namespace pass
    // then pushes every declaration on this tag before it resolves any prefix, so <a:x
    // xmlns:a="u"/> resolves a.
    void startTag() {
        ++i_; // "<"
        const std::string_view element = name();
        attributes_.clear();
        bool empty = false;
        while (true) {
            const bool space = skipSpace();
            if (i_ >= d_.size()) fail("a tag is not closed");
            if (at("/>")) {
                i_ += 2;
                empty = true;
                break;
            }
            if (at(">")) {
                ++i_;
                break;
            }
            if (!space) fail("attributes are not separated by white space");
            const std::string_view attribute = name();
            skipSpace();
            if (!at("=")) fail("an attribute has no value");
            ++i_;
            skipSpace();
            const std::string_view raw = attributeValue();
            for (const Attribute& earlier : attributes_)
                if (earlier.name == attribute) fail("an attribute is written twice");
            attributes_.push_back({attribute, raw});
        }

        const std::size_t outer = bindings_.size();
        for (const Attribute& a : attributes_) {
            qualifiedName(a.name);
            const bool defaultDeclaration = a.name == "xmlns";
            if (!defaultDeclaration && !a.name.starts_with("xmlns:")) continue;
            const std::string_view prefix = defaultDeclaration ? std::string_view() : a.name.substr(6);
            std::string uri = decodeEntities(a.raw);
            // The xmlns prefix cannot be declared. The xml prefix and the XML namespace name may
            // only go together, so a default declaration of the XML namespace also fails.
            if (prefix == "xmlns" || (prefix == "xml") != (uri == xmlNamespace) || uri == xmlnsNamespace)
                fail("a namespace declaration is reserved");
            // xmlns="" is allowed and pushes an empty name, while xmlns:p="" is refused.
            if (!defaultDeclaration && uri.empty()) fail("a namespace prefix is bound to nothing");
            bindings_.emplace_back(prefix, std::move(uri));
        }
        qualifiedName(element);
        if (const std::size_t colon = element.find(':'); colon != std::string_view::npos) {
            if (element.substr(0, colon) == "xmlns") fail("an element has the prefix xmlns");
            namespaceOf(element.substr(0, colon));
        }
        // Two prefixed attributes may not share a local name and a namespace.
        for (std::size_t k = 0; k < attributes_.size(); ++k) {
            const std::string_view a = attributes_[k].name;
            const std::size_t colon = a.find(':');
            if (colon == std::string_view::npos || a.substr(0, colon) == "xmlns") continue;
            const std::string_view uri = namespaceOf(a.substr(0, colon));
            for (std::size_t j = 0; j < k; ++j) {
                const std::string_view b = attributes_[j].name;
                const std::size_t other = b.find(':');
                if (other == std::string_view::npos || b.substr(0, other) == "xmlns") continue;
                if (b.substr(other) == a.substr(colon) && namespaceOf(b.substr(0, other)) == uri)
                    fail("an attribute is written twice");
            }
        }
        // An empty-element tag drops its bindings at once and opens nothing. Otherwise the element
        // is pushed with the count that its end tag restores.
        if (empty) bindings_.resize(outer);
        else open_.push_back({element, outer});
    }

    // open_ is never empty here, because element() only calls this while something is open. Names
    // are compared byte for byte.
    void endTag() {
        i_ += 2;
        const std::string_view element = name();
        skipSpace();
        if (!at(">")) fail("an end tag is not closed");
        ++i_;
        if (open_.back().name != element) fail("an end tag does not match its start tag");
        bindings_.resize(open_.back().bindings);
        open_.pop_back();
    }

    // The root element and everything in it, without recursion.
    void element() {
        startTag();
        while (!open_.empty()) {
            if (i_ >= d_.size()) fail("an element is not closed");
            if (d_[i_] != '<') text();
            else if (at("</")) endTag();
            else if (at("<!--")) comment();
            else if (at("<![CDATA[")) cdata();
            else if (at("<?")) processingInstruction();
            else if (at("<!")) fail("it has markup that XML does not allow there");
            else startTag();
        }
    }
};

} // namespace

// Answers nullopt when the document is well-formed, or the phrase for the first fault found. The
// views inside the Checker point into the given document, which only has to live for this call.
std::optional<std::string> wellFormednessFault(std::string_view document) {
    try {
        Checker(document).run();
    } catch (const Fault& fault) {
        return std::string(fault.what);
    }
    return std::nullopt;
}

} // namespace Corvalen::XML
