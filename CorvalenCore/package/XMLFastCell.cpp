#include "package/XMLPushParser.h"
#include "package/XMLBytes.h"

#include "package/XMLEscaping.h"
#include "platform/UnicodeText.h"
#include "package/Cell.h"
#include "base/CorvalenLimits.h"
#include "package/SharedStringEscapes.h"

#include <cstring>
#include <string_view>

namespace Corvalen {

// The worksheet cell fast path: reads a whole c element of a common shape in one
// pass straight from the bytes. It answers `no` for every shape whose cell the
// ordinary events would build differently or that it does not read, and `more`
// when the bytes end first. It never fails.

namespace {

inline std::size_t skipSpace(const char* b, std::size_t n, std::size_t p) {
    // Mostly there is none: every space byte is at most ' '.
    if (p < n && static_cast<unsigned char>(b[p]) > ' ') return p;
    while (p < n && isXMLSpace(b[p])) ++p;
    return p;
}

bool isASCII(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// The r value: one to three upper-case letters up to XFD, then a row of 1 to 1,048,576.
bool readReference(std::string_view value, std::int32_t& row, std::int32_t& col) {
    std::size_t k = 0;
    std::int32_t c = 0;
    for (; k < value.size(); ++k) {
        const unsigned letter = static_cast<unsigned char>(value[k]) - unsigned{'A'};
        if (letter > 25) break;
        if (k == 3) return false;
        c = c * 26 + static_cast<std::int32_t>(letter) + 1;
    }
    if (k == 0 || c > 16384 || k == value.size()) return false;
    // The number only grows digit by digit, so the limit is checked once at the end, unless
    // leading zeros make it longer than a 64-bit number holds.
    const bool checkEach = value.size() - k > 19;
    std::uint64_t r = 0;
    for (; k < value.size(); ++k) {
        const unsigned digit = static_cast<unsigned char>(value[k]) - unsigned{'0'};
        if (digit > 9) return false;
        r = r * 10 + digit;
        if (checkEach && r > 1048576) return false;
    }
    if (r == 0 || r > 1048576) return false;
    row = static_cast<std::int32_t>(r);
    col = c;
    return true;
}

// The s value: one to eight decimal digits.
bool readStyle(std::string_view value, std::int32_t& style) {
    if (value.empty() || value.size() > 8) return false;
    std::int32_t s = 0;
    for (char ch : value) {
        if (ch < '0' || ch > '9') return false;
        s = s * 10 + (ch - '0');
    }
    style = s;
    return true;
}

static_assert(Cell::typeNames[1] == "n" && Cell::typeNames[2] == "s" && Cell::typeNames[4] == "b" &&
              Cell::typeNames[5] == "e" && Cell::typeNames[7] == "d");

bool readType(std::string_view value, std::uint8_t& tcode) {
    if (value.size() == 1) {
        switch (value[0]) {
        case 'n': tcode = 1; return true;
        case 's': tcode = 2; return true;
        case 'b': tcode = 4; return true;
        case 'e': tcode = 5; return true;
        case 'd': tcode = 7; return true;
        default: return false;
        }
    }
    for (std::uint8_t code = 1; code < Cell::typeNames.size(); ++code) {
        if (Cell::typeNames[code] == value) {
            tcode = code;
            return true;
        }
    }
    return false;
}

// Text as the ordinary path makes it: UTF-8 repaired, entities decoded when it holds
// "&", and for inline strings the _xHHHH_ escapes decoded too. The plain case
// (valid, no "&", no escape) copies nothing but into the destination.
class TextDecoder {
public:
    explicit TextDecoder(std::string& scratchA, std::string& scratchB) : a_(scratchA), b_(scratchB) {}

    std::string_view decode(std::string_view raw, bool escapes) {
        if (isPlainText(raw) && !(escapes && SharedStrings::mayHoldEscapes(raw))) return raw;
        raw = repaired(raw);
        if (XML::hasCarriageReturn(raw)) {
            spaced_.assign(raw);
            XML::normaliseLineEnds(spaced_);
            raw = spaced_;
        }
        return decoded(raw, escapes);
    }

    std::string_view decodeAttribute(std::string_view raw) {
        raw = repaired(raw);
        if (XML::hasAttributeSpace(raw)) {
            spaced_.assign(raw);
            XML::normaliseAttributeSpace(spaced_);
            raw = spaced_;
        }
        return decoded(raw, false);
    }

private:
    std::string_view repaired(std::string_view raw) {
        if (isASCII(raw) || UnicodeText::isValidUTF8(raw)) return raw;
        repaired_ = UnicodeText::repairUTF8(raw);
        return repaired_;
    }

    std::string_view decoded(std::string_view raw, bool escapes) {
        if (raw.find('&') != std::string_view::npos) {
            a_.clear();
            XML::appendDecodedEntities(a_, raw);
            raw = a_;
        }
        if (escapes && SharedStrings::mayHoldEscapes(raw)) {
            b_.clear();
            SharedStrings::appendDecodedEscapes(b_, raw);
            raw = b_;
        }
        return raw;
    }

    std::string& a_;
    std::string& b_;
    std::string repaired_;
    std::string spaced_;
};

// The attributes of an f start tag, from p (just after the name) to its closing
// "/>" or ">"; `selfClosing` tells which.
Step readFormulaAttributes(const char* b, std::size_t n, std::size_t& p, CellFormula& formula, bool& selfClosing,
                           TextDecoder& decoder) {
    bool sawType = false, sawRef = false, sawSi = false;
    // Past the attribute limit the ordinary path reports the element: leave it to it.
    for (std::int64_t count = 0;; ++count) {
        if (count > CorvalenLimits::maxXMLAttributes) return Step::no;
        p = skipSpace(b, n, p);
        if (p >= n) return Step::more;
        if (b[p] == '/') {
            if (p + 1 >= n) return Step::more;
            if (b[p + 1] != '>') return Step::no;
            p += 2;
            selfClosing = true;
            return Step::ok;
        }
        if (b[p] == '>') {
            ++p;
            selfClosing = false;
            return Step::ok;
        }
        const std::size_t nameStart = p;
        while (p < n && !isXMLSpace(b[p]) && b[p] != '/' && b[p] != '=' && b[p] != '>') ++p;
        if (p >= n) return Step::more;
        const std::string_view name(b + nameStart, p - nameStart);
        if (name.empty() || b[p] != '=') return Step::no;
        // A quote in a name would shift where the ordinary tag scan finds the tag's end.
        if (name.find_first_of("\"'") != std::string_view::npos) return Step::no;
        ++p;
        if (p >= n) return Step::more;
        if (b[p] != '"') return Step::no;
        ++p;
        const std::size_t quote = findByte(b, p, n, '"');
        if (quote == n) return Step::more;
        const std::string_view raw(b + p, quote - p);
        p = quote + 1;
        // A repeated t, ref or si is left to the ordinary path.
        if (name == "t") {
            if (sawType) return Step::no;
            sawType = true;
            const std::string_view value = decoder.decodeAttribute(raw);
            if (value == "normal") formula.type.reset();
            else formula.type.emplace(value);
        } else if (name == "ref") {
            if (sawRef) return Step::no;
            sawRef = true;
            formula.ref.emplace(decoder.decodeAttribute(raw));
        } else if (name == "si") {
            if (sawSi) return Step::no;
            sawSi = true;
            formula.si.emplace(decoder.decodeAttribute(raw));
        } else {
            XAttr attr;
            attr.name = isASCII(name) || UnicodeText::isValidUTF8(name) ? std::string(name) : UnicodeText::repairUTF8(name);
            attr.value = decoder.decodeAttribute(raw);
            formula.other.push_back(std::move(attr));
        }
    }
}

// The cell's new formula, in the spare extension when no other cell holds it, so
// that a warm parser keeps reusing one extension and its strings.
CellFormula& startFormula(Cell& cell, CellExtRef& spareExt) {
    if (spareExt.unique()) cell.ext = std::move(spareExt);
    CellExt& ext = cell.ensureExt();
    ext.inlineRaw.reset();
    ext.extra.clear();
    ext.newString.reset();
    ext.otherType.reset();
    if (!ext.formula) return ext.formula.emplace();
    CellFormula& formula = *ext.formula;
    formula.text.clear();
    formula.type.reset();
    formula.ref.reset();
    formula.si.reset();
    formula.other.clear();
    return formula;
}

// Reads the c element at b[i] into cell. On `ok`, end is the index after its last ">".
Step readCell(const char* b, std::size_t n, std::size_t i, Cell& cell, std::size_t& end, TextDecoder& decoder,
              CellExtRef& spareExt) {
    std::size_t p = i + 2;

    // The start tag: only r, s and t, double-quoted, with "=" right after the name.
    for (std::int64_t count = 0;; ++count) {
        if (count > CorvalenLimits::maxXMLAttributes) return Step::no;
        p = skipSpace(b, n, p);
        if (p >= n) return Step::more;
        if (b[p] == '/') {
            if (p + 1 >= n) return Step::more;
            if (b[p + 1] != '>') return Step::no;
            end = p + 2;
            return Step::ok;
        }
        if (b[p] == '>') {
            ++p;
            break;
        }
        const char name = b[p];
        if (name != 'r' && name != 's' && name != 't') return Step::no;
        ++p;
        if (p >= n) return Step::more;
        if (b[p] != '=') return Step::no;
        ++p;
        if (p >= n) return Step::more;
        if (b[p] != '"') return Step::no;
        ++p;
        const std::size_t quote = findByte(b, p, n, '"');
        if (quote == n) return Step::more;
        const std::string_view value(b + p, quote - p);
        p = quote + 1;
        bool read = false;
        if (name == 'r') read = readReference(value, cell.rowS, cell.colS);
        else if (name == 's') read = readStyle(value, cell.styleS);
        else read = readType(value, cell.tcode);
        if (!read) return Step::no;
    }

    // The children: v, f and a one-run inline string, in any order, then </c>.
    bool sawValue = false, sawFormula = false, sawInline = false;
    for (;;) {
        p = skipSpace(b, n, p);
        if (p + 1 >= n) return Step::more;
        if (b[p] != '<') return Step::no;
        switch (b[p + 1]) {
        case 'v': {
            if (sawValue) return Step::no;
            sawValue = true;
            std::size_t q = p + 2;
            if (q >= n) return Step::more;
            if (b[q] == '/') {
                if (q + 1 >= n) return Step::more;
                if (b[q + 1] != '>') return Step::no;
                cell.v = std::string_view();
                p = q + 2;
                break;
            }
            if (b[q] != '>') return Step::no;
            ++q;
            const std::size_t textEnd = findByte(b, q, n, '<');
            if (textEnd == n) return Step::more;
            if (const Step s = expect(b, n, textEnd, "</v>"); s != Step::ok) return s;
            cell.v = decoder.decode(std::string_view(b + q, textEnd - q), false);
            p = textEnd + 4;
            break;
        }
        case 'f': {
            if (sawFormula) return Step::no;
            sawFormula = true;
            std::size_t q = p + 2;
            if (q >= n) return Step::more;
            if (!isXMLSpace(b[q]) && b[q] != '/' && b[q] != '>') return Step::no; // another element, such as fx
            CellFormula& formula = startFormula(cell, spareExt);
            bool selfClosing = false;
            if (const Step s = readFormulaAttributes(b, n, q, formula, selfClosing, decoder); s != Step::ok) return s;
            if (!selfClosing) {
                const std::size_t textEnd = findByte(b, q, n, '<');
                if (textEnd == n) return Step::more;
                if (const Step s = expect(b, n, textEnd, "</f>"); s != Step::ok) return s;
                formula.text.assign(decoder.decode(std::string_view(b + q, textEnd - q), false));
                q = textEnd + 4;
            }
            p = q;
            break;
        }
        case 'i': {
            if (cell.tcode != Cell::typeInlineString || sawInline) return Step::no;
            sawInline = true;
            // Exactly <is><t> or <is><t xml:space="preserve">, a non-empty text, </t></is>:
            // white space between these tags or an empty text would make the ordinary
            // path keep the whole is element as XML instead.
            std::size_t q = p;
            if (const Step s = expect(b, n, q, "<is><t"); s != Step::ok) return s;
            q += 6;
            if (q >= n) return Step::more;
            if (b[q] == '>') {
                ++q;
            } else {
                if (const Step s = expect(b, n, q, " xml:space=\"preserve\">"); s != Step::ok) return s;
                q += 22;
            }
            const std::size_t textEnd = findByte(b, q, n, '<');
            if (textEnd == n) return Step::more;
            if (textEnd == q) return Step::no;
            if (const Step s = expect(b, n, textEnd, "</t></is>"); s != Step::ok) return s;
            cell.v = decoder.decode(std::string_view(b + q, textEnd - q), true);
            p = textEnd + 9;
            break;
        }
        case '/':
            if (const Step s = expect(b, n, p, "</c>"); s != Step::ok) return s;
            end = p + 4;
            return Step::ok;
        default:
            return Step::no;
        }
    }
}

} // namespace

XMLPushParser::FastResult XMLPushParser::fastCell(const char* bytes, std::size_t n, std::size_t i, std::size_t& end) {
    // Start from a blank cell that keeps the buffers of the last one.
    Cell& cell = fastScratch_;
    cell.rowS = 0;
    cell.colS = 0;
    cell.styleS = 0;
    cell.tcode = 0;
    cell.v.reset();
    if (cell.ext) {
        if (cell.ext.unique()) fastSpareExt_ = std::move(cell.ext);
        cell.ext = nullptr;
    }
    TextDecoder decoder(valueScratch_, textScratch_);
    switch (readCell(bytes, n, i, cell, end, decoder, fastSpareExt_)) {
    case Step::ok:
        emitCell(cell);
        return FastResult::read;
    case Step::more:
        return FastResult::more;
    case Step::no:
        break;
    }
    return FastResult::no;
}

} // namespace Corvalen
