/*
 * VML note drawings are handled as text, not as parsed XML. init rejects invalid UTF-8 and finds
 * the shape and ClientData prefixes. The constructor then cuts the text into pieces, each holding
 * the text before a shape plus the shape with its Row and Column. It also collects the sorted
 * distinct 1024-number blocks of all shape numbers. write rebuilds the text for a grid: it drops
 * notes whose cells are gone and rewrites Row, Column and Anchor of the rest. Unless ids are kept,
 * it also moves the shape numbers and idmap data into consecutive blocks from idmap. A VMLSource
 * does not change after construction, so it can be written for any number of grids.
 */
#include "output/NoteDrawings.h"

#include "output/PartText.h"
#include "platform/UnicodeText.h"
#include "workbook/A1.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace Corvalen::PartRewriters {

namespace {

constexpr std::int64_t blockSize = 1024;
constexpr std::string_view shapeNumberMark = "_x0000_s";

bool isWordByte(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
}

// The code point at `at` (negative for a malformed sequence) and the offset after it.
std::pair<UChar32, std::size_t> codePointAt(std::string_view text, std::size_t at) {
    // U8_NEXT advances i past the sequence and sets c negative on a malformed one; the offsets
    // pass through int32_t.
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    auto i = static_cast<int32_t>(at);
    UChar32 c;
    U8_NEXT(p, i, static_cast<int32_t>(text.size()), c);
    return {c, static_cast<std::size_t>(i)};
}

// The prefix of the first match of <([A-Za-z0-9_]+):<local>[\s>], or `fallback`.
std::string firstPrefix(std::string_view text, std::string_view local, std::string_view fallback) {
    // Tries each '<' in turn, looking for word bytes, a colon, local, then '>' or a white-space
    // code point. "<v:shape id=..." gives "v", while "<v:shapetype" fails on the byte after
    // "shape".
    for (std::size_t lt = text.find('<'); lt != std::string_view::npos; lt = text.find('<', lt + 1)) {
        std::size_t j = lt + 1;
        while (j < text.size() && isWordByte(text[j])) ++j;
        if (j == lt + 1 || j >= text.size() || text[j] != ':' || text.substr(j + 1, local.size()) != local) continue;
        const std::size_t k = j + 1 + local.size();
        if (k >= text.size()) continue;
        if (text[k] == '>' || u_isUWhiteSpace(codePointAt(text, k).first))
            return std::string(text.substr(lt + 1, j - lt - 1));
    }
    return std::string(fallback);
}

// Finds a literal from `from` on, remembering where it was last found: the shape splitter asks
// for one literal again and again, and a literal that is absent stays absent.
class LiteralFinder {
public:
    LiteralFinder(std::string_view text, std::string literal) : text_(text), literal_(std::move(literal)) {}
    std::size_t find(std::size_t from) {
        // Searches again only on first use or when the remembered hit lies before from. A hit at
        // or after from is still the first one from there, as the splitter's positions only grow.
        if (!searched_ || (found_ != std::string_view::npos && found_ < from)) {
            found_ = text_.find(literal_, from);
            searched_ = true;
        }
        return found_;
    }

private:
    std::string_view text_;
    std::string literal_;
    std::size_t found_ = std::string_view::npos;
    bool searched_ = false;
};

std::vector<VMLSource::Piece> splitShapes(std::string_view text, const std::string& vp, const std::string& xp) {
    std::vector<VMLSource::Piece> pieces;
    LiteralFinder spaced(text, "<" + vp + ":shape ");
    LiteralFinder closed(text, "<" + vp + ":shape>");
    const std::string endTag = "</" + vp + ":shape>";
    std::size_t pos = 0;
    while (true) {
        // The start tag with attributes is tried first; the bare form is tried only when no spaced
        // start remains from pos.
        std::size_t start = spaced.find(pos);
        if (start == std::string_view::npos) start = closed.find(pos);
        if (start == std::string_view::npos) break;
        // The end-tag search starts just past "<" + vp + ":shape", which is vp.size() + 7 bytes (8
        // for "v").
        const std::size_t end = text.find(endTag, start + vp.size() + 7);
        const std::string_view pre = text.substr(pos, start - pos);
        // An unclosed shape ends the split. Its piece holds the text before it and an empty shape
        // view at its start, so tailAfter puts the unclosed shape into the tail unchanged.
        if (end == std::string_view::npos) {
            pieces.push_back({pre, text.substr(start, 0), std::nullopt, std::nullopt});
            break;
        }
        const std::string_view shape = text.substr(start, end + endTag.size() - start);
        // Row and Column are read with the ClientData prefix; either is none when absent or
        // unreadable.
        pieces.push_back({pre, shape, readVMLInt(shape, "Row", xp), readVMLInt(shape, "Column", xp)});
        pos = end + endTag.size();
    }
    return pieces;
}

std::string_view tailAfter(std::string_view text, const std::vector<VMLSource::Piece>& pieces) {
    if (pieces.empty()) return text;
    const VMLSource::Piece& last = pieces.back();
    // The tail starts after the last shape or, for an unclosed one, at its start. With no pieces,
    // the whole text is tail.
    const char* end = last.shape.empty() ? last.pre.data() + last.pre.size() : last.shape.data() + last.shape.size();
    return text.substr(static_cast<std::size_t>(end - text.data()));
}

// Every match of _x0000_s(\d+) (\d being any Unicode decimal digit): the callback gets the
// offset and length of the digits; returns nothing.
template <class Visit>
void forEachShapeNumber(std::string_view text, Visit visit) {
    for (std::size_t at = text.find(shapeNumberMark); at != std::string_view::npos;) {
        const std::size_t digits = at + shapeNumberMark.size();
        std::size_t end = digits;
        while (end < text.size()) {
            const auto [c, next] = codePointAt(text, end);
            // Any Unicode decimal digit continues the number, not only 0-9; a malformed sequence
            // ends it.
            if (c < 0 || u_charType(c) != U_DECIMAL_DIGIT_NUMBER) break;
            end = next;
        }
        // A mark with no digits is skipped, and the search resumes one byte later.
        if (end == digits) {
            at = text.find(shapeNumberMark, at + 1);
            continue;
        }
        visit(digits, end - digits);
        at = text.find(shapeNumberMark, end);
    }
}

// The number of a shape-number match; one that cannot be read as a number counts as 1.
std::int64_t shapeNumber(std::string_view digits) {
    const std::optional<std::int64_t> n = PartText::decimalInteger(digits);
    // Digits that decimalInteger cannot read, or reads as negative, count as 1. This function is
    // used both when the blocks are collected and when numbers are rewritten, so the two agree.
    return n && *n >= 0 && digits.front() != '+' && digits.front() != '-' ? *n : 1;
}

std::string renumberShapes(std::string_view text, std::int64_t idmap, const std::vector<std::int64_t>& blocks) {
    std::string out;
    out.reserve(text.size() + 64);
    std::size_t copied = 0;
    forEachShapeNumber(text, [&](std::size_t digits, std::size_t length) {
        const std::int64_t n = shapeNumber(text.substr(digits, length));
        // Each source block keeps its own output block, in ascending order.
        const auto it = std::lower_bound(blocks.begin(), blocks.end(), n / blockSize);
        const auto rank = std::min<std::int64_t>(it - blocks.begin(), std::max<std::int64_t>(0, std::ssize(blocks) - 1));
        std::int64_t block, number;
        // On overflow the match is skipped, so its original digits are copied unchanged with the
        // text after it.
        if (__builtin_add_overflow(idmap, rank, &block) || __builtin_mul_overflow(block, blockSize, &number) ||
            __builtin_add_overflow(number, n % blockSize, &number))
            return;
        out.append(text.substr(copied, digits - copied));
        out += std::to_string(number);
        copied = digits + length;
    });
    out.append(text.substr(copied));
    return out;
}

// Replaces the data of every (<o:idmap[^>]*data=")[0-9, ]+(") match by `data`.
std::string replaceIdmapData(std::string_view text, std::string_view data) {
    constexpr std::string_view open = "<o:idmap";
    constexpr std::string_view attr = "data=\"";
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = text.find(open); at != std::string_view::npos;) {
        // The region is the tag up to its first '>', or up to the end of the text when there is
        // none.
        std::size_t limit = text.find('>', at + open.size());
        if (limit == std::string_view::npos) limit = text.size();
        // [^>]* is greedy: the last data=" before the tag's end that is followed by the digits
        // and a quote wins.
        std::optional<std::pair<std::size_t, std::size_t>> hit; // value offset and length
        const std::size_t from = at + open.size();
        const std::string_view region = text.substr(from, limit - from);
        // Candidates are tried from the last data=" backwards. The value needs at least one digit,
        // comma or space and a closing quote, so data="" never matches. With data "5,6", data="1"
        // becomes data="5,6".
        for (std::size_t p = region.rfind(attr); p != std::string_view::npos;
             p = p == 0 ? std::string_view::npos : region.rfind(attr, p - 1)) {
            const std::size_t value = from + p + attr.size();
            std::size_t end = value;
            while (end < text.size() && (text[end] == ',' || text[end] == ' ' || (text[end] >= '0' && text[end] <= '9')))
                ++end;
            if (end > value && end < text.size() && text[end] == '"') {
                hit = {{value, end - value}};
                break;
            }
        }
        // A tag without a matching data attribute is copied as it is.
        if (hit) {
            out.append(text.substr(copied, hit->first - copied));
            out += data;
            copied = hit->first + hit->second;
        }
        // Later starts before the same ">" could only match an earlier data=" than the one taken
        // (or tried) here, so none of them matches: go on after the ">".
        at = text.find(open, limit);
    }
    out.append(text.substr(copied));
    return out;
}

// Text without white space and line breaks at both ends.
std::string_view trimmedWhiteSpace(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        const auto [c, next] = codePointAt(s, begin);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        const auto [c, next] = codePointAt(s, start);
        if (c < 0 || next != end || !u_isUWhiteSpace(c)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

struct TagSpan {
    std::size_t begin; // first byte of the text between the tags
    std::size_t end;   // first byte of the end tag
};

std::optional<TagSpan> elementText(std::string_view shape, std::string_view name, std::string_view prefix) {
    const std::string open = "<" + std::string(prefix) + ":" + std::string(name) + ">";
    const std::string close = "</" + std::string(prefix) + ":" + std::string(name) + ">";
    // Only the first start tag written without attributes counts, and the end tag is the first one
    // after it.
    const std::size_t start = shape.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    const std::size_t end = shape.find(close, start + open.size());
    if (end == std::string_view::npos) return std::nullopt;
    return TagSpan{start + open.size(), end};
}

} // namespace

VMLSource::VMLSource(std::string textIn, std::string vpIn, std::string xpIn)
    : text(std::move(textIn)), vp(std::move(vpIn)), xp(std::move(xpIn)), pieces(splitShapes(text, vp, xp)),
      tail(tailAfter(text, pieces)) {
    forEachShapeNumber(text, [&](std::size_t digits, std::size_t length) {
        // Blocks come from every shape-number match in the whole text, inside shapes or not.
        // Sorted and made unique, they give each source block its rank.
        blocks_.push_back(shapeNumber(std::string_view(text).substr(digits, length)) / blockSize);
    });
    std::sort(blocks_.begin(), blocks_.end());
    blocks_.erase(std::unique(blocks_.begin(), blocks_.end()), blocks_.end());
}

std::shared_ptr<const VMLSource> VMLSource::init(std::string_view bytes) {
    // Invalid UTF-8 gives no source. The prefixes fall back to v and x when no matching start tag
    // is found.
    if (!UnicodeText::isValidUTF8(bytes)) return nullptr;
    std::string vpFound = firstPrefix(bytes, "shape", "v");
    std::string xpFound = firstPrefix(bytes, "ClientData", "x");
    return std::shared_ptr<const VMLSource>(new VMLSource(std::string(bytes), std::move(vpFound), std::move(xpFound)));
}

std::string VMLSource::write(const GridMap& grid, std::int64_t idmap, bool keepIds) const {
    std::string out;
    // With both axes unchanged the text is copied whole, including shapes without a readable cell;
    // only the id step below can still change it.
    if (grid.rows.isIdentity() && grid.cols.isIdentity()) {
        out = text;
    } else {
        out.reserve(text.size());
        for (const Piece& piece : pieces) {
            out += piece.pre;
            if (piece.shape.empty()) continue;
            // A shape without a readable Row or Column is kept as it is.
            if (!piece.row || !piece.col) {
                out += piece.shape;
                continue;
            }
            std::int64_t oldRow, oldCol;
            // VML cells are 0-based and the maps 1-based. A value that cannot be raised by 1 drops
            // the note.
            if (__builtin_add_overflow(*piece.row, 1, &oldRow) || __builtin_add_overflow(*piece.col, 1, &oldCol))
                continue;
            const std::optional<std::int64_t> row = grid.rows.map(oldRow);
            const std::optional<std::int64_t> col = grid.cols.map(oldCol);
            // The note of a cell that is gone, or lands beyond the sheet's edges, goes with it.
            if (!row || !col || !A1::isInGrid(*row, *col)) continue;
            // The mapped cell goes back to 0-based: a note at Row 4 (row 5) that maps to row 3
            // gets Row 2.
            std::string shape = replaceVMLElementText(piece.shape, "Row", std::to_string(*row - 1), xp);
            shape = replaceVMLElementText(shape, "Column", std::to_string(*col - 1), xp);
            std::int64_t rowDelta, colDelta;
            // The anchor moves by the same row and column distance as the cell. If that distance
            // overflows, the anchor is left as it is.
            if (!__builtin_sub_overflow(*row, oldRow, &rowDelta) && !__builtin_sub_overflow(*col, oldCol, &colDelta))
                shape = shiftVMLAnchor(shape, rowDelta, colDelta, xp);
            out += shape;
        }
        out += tail;
    }
    if (!keepIds) {
        // The idmap data lists one id per block, counting up from idmap (5,6 for two blocks). The
        // shape numbers are then moved into those blocks in source-block order.
        std::string data;
        for (std::int64_t k = 0; k < blockCount(); ++k) {
            if (k > 0) data += ',';
            data += std::to_string(idmap + k);
        }
        out = renumberShapes(replaceIdmapData(out, data), idmap, blocks_);
    }
    return out;
}

std::optional<std::int64_t> readVMLInt(std::string_view shape, std::string_view name, std::string_view prefix) {
    const std::optional<TagSpan> span = elementText(shape, name, prefix);
    if (!span) return std::nullopt;
    // Spaces and tabs around the number are trimmed before it is read.
    return PartText::decimalInteger(PartText::trimSpacesAndTabs(shape.substr(span->begin, span->end - span->begin)));
}

std::string replaceVMLElementText(std::string_view shape, std::string_view name, std::string_view newText,
                                  std::string_view prefix) {
    const std::optional<TagSpan> span = elementText(shape, name, prefix);
    // Only the first such element is replaced; without one, the shape is returned unchanged.
    if (!span) return std::string(shape);
    std::string out;
    out.reserve(shape.size() + newText.size());
    out.append(shape.substr(0, span->begin));
    out.append(newText);
    out.append(shape.substr(span->end));
    return out;
}

std::string shiftVMLAnchor(std::string_view shape, std::int64_t rowDelta, std::int64_t colDelta,
                           std::string_view prefix) {
    // A zero shift returns the shape untouched, with its original spacing.
    if (rowDelta == 0 && colDelta == 0) return std::string(shape);
    const std::optional<TagSpan> span = elementText(shape, "Anchor", prefix);
    if (!span) return std::string(shape);
    const std::string_view inner = shape.substr(span->begin, span->end - span->begin);
    std::vector<std::int64_t> numbers;
    for (std::size_t at = 0; at <= inner.size();) {
        std::size_t comma = inner.find(',', at);
        if (comma == std::string_view::npos) comma = inner.size();
        // Empty fields between commas are skipped. A field that is not an integer, or a ninth
        // number, leaves the shape unchanged.
        if (comma > at) {
            const std::optional<std::int64_t> n = PartText::decimalInteger(trimmedWhiteSpace(inner.substr(at, comma - at)));
            if (!n || numbers.size() == 8) return std::string(shape);
            numbers.push_back(*n);
        }
        at = comma + 1;
    }
    if (numbers.size() != 8) return std::string(shape);
    // Fields 0 and 4 are the left and right columns, and 2 and 6 the top and bottom rows. The odd
    // fields are offsets and do not move.
    for (const std::size_t i : {0, 4})
        if (__builtin_add_overflow(numbers[i], colDelta, &numbers[i])) return std::string(shape);
    for (const std::size_t i : {2, 6})
        if (__builtin_add_overflow(numbers[i], rowDelta, &numbers[i])) return std::string(shape);
    std::string joined;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) joined += ", ";
        // Even fields are clamped at 0, and the list is rejoined with ", ". With rowDelta -2 and
        // colDelta 1, "1, 15, 0, 2, 3, 15, 4, 16" becomes "2, 15, 0, 2, 4, 15, 2, 16".
        joined += std::to_string(i % 2 == 0 ? std::max<std::int64_t>(0, numbers[i]) : numbers[i]);
    }
    return replaceVMLElementText(shape, "Anchor", joined, prefix);
}

} // namespace Corvalen::PartRewriters
