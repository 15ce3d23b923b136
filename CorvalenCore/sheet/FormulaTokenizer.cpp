/*
 * Scans formula text once, left to right, and produces a rewritten copy plus flags. The Scanner
 * walks the bytes with i_ and copies unchanged input lazily: copied_ marks how far out_ has caught
 * up, and text is appended only when an edit is written or at the end. Wherever a token can start,
 * it reads an optional sheet prefix and tries to parse an A1 reference; otherwise it treats the
 * word as a sheet-qualified name, a plain name or a function. References and qualified names go to
 * the caller's RefAction as a RefToken, whose RefEdit is then kept, failed or written, while plain
 * names and tables are renamed or flagged from the tables given to transform. String literals and
 * bracket groups are passed over whole, and the free functions expose the reference parser and the
 * text form of a RefToken.
 */
#include "sheet/FormulaTokenizer.h"

#include "platform/UnicodeText.h"
#include "workbook/A1.h"

#include <array>

namespace Corvalen::FormulaRewriter {

namespace {

// Bit flags combined in byteClasses; a digit carries both.
enum : std::uint8_t { identifierClass = 1, digitClass = 2 };

// Byte classes by table, since the scanner asks for every byte. Every byte of a multi-byte UTF-8
// character counts as an identifier byte, so names in any script stay whole and a token never
// starts inside a character.
constexpr auto byteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (letter || digit || c == '.' || c == '\\' || c == '_' || c >= 0x80) classes[c] |= identifierClass;
        if (digit) classes[c] |= digitClass;
    }
    return classes;
}();

bool isIdentifierByte(unsigned char c) { return byteClasses[c] & identifierClass; }
bool isDigit(unsigned char c) { return byteClasses[c] & digitClass; }

// Empty text counts as all digits, so each caller checks for emptiness first.
bool allDigits(std::string_view text) {
    for (unsigned char c : text)
        if (!isDigit(c)) return false;
    return true;
}

// A00000001 is no reference: a row part is written in at most seven digits.
constexpr std::size_t maxRowDigits = 7;

// Only ASCII letters change; every other byte passes through unchanged.
std::string upperASCII(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

class Scanner {
public:
    Scanner(std::string_view text, const NameSet& droppedNames, const NameMap<std::string>& nameRenames,
            const NameSet& droppedTables, const NameMap<std::string>& tableRenames, const NameSet& failFunctions,
            RefAction action)
        : s_(text), n_(text.size()), droppedNames_(droppedNames), nameRenames_(nameRenames),
          droppedTables_(droppedTables), tableRenames_(tableRenames), failFunctions_(failFunctions),
          action_(action) {
        out_.reserve(n_ + 8);
    }

    // A string literal is passed over whole. A byte right after an identifier byte or '$' only
    // continues the text before it and never starts a token. The exception is '[', which opens a
    // structured reference body after a table name.
    TransformResult run() {
        while (i_ < n_) {
            const unsigned char c = byte(i_);
            if (c == '"') {
                stringLiteral();
            } else if (i_ > 0 && (isIdentifierByte(byte(i_ - 1)) || byte(i_ - 1) == '$')) {
                // References, names and prefixes only begin where an identifier does not continue.
                if (c == '[') bracketGroup(true);
                else copy(i_ + 1);
            } else if (c == '[') {
                // A bracket group not after a word is either an external workbook index or a
                // column written inside a table.
                bracketGroup(false);
            } else if (isIdentifierByte(c) || c == '$' || c == '\'') {
                // An identifier byte, '$' or an apostrophe can start a reference, a sheet prefix
                // or a name.
                token();
            } else {
                copy(i_ + 1);
            }
        }
        // The input after the last edit is appended here in one piece.
        flushTo(n_);
        return {std::move(out_), flags_};
    }

private:
    unsigned char byte(std::size_t k) const { return static_cast<unsigned char>(s_[k]); }

    // Copies the input from i_ up to `end` and moves there. Copied bytes are only collected here
    // and appended in runs when something is written in their place, or at the end.
    void copy(std::size_t end) { i_ = end; }

    // Appends the input from copied_ to end; callers that skip replaced input set copied_ past it
    // themselves.
    void flushTo(std::size_t end) {
        out_.append(s_.substr(copied_, end - copied_));
        copied_ = end;
    }

    // The first position at or after k that is not an identifier byte.
    std::size_t identifierRun(std::size_t k) const {
        while (k < n_ && isIdentifierByte(byte(k))) ++k;
        return k;
    }

    // A doubled quote is an escaped quote and does not end the literal, so "a""b" is passed over
    // as one literal and nothing inside it is rewritten.
    void stringLiteral() {
        std::size_t k = i_ + 1;
        while (k < n_) {
            if (byte(k) == '"') {
                if (k + 1 < n_ && byte(k + 1) == '"') {
                    k += 2;
                    continue;
                }
                ++k;
                copy(k);
                return;
            }
            ++k;
        }
        copy(n_); // an unterminated literal runs to the end
    }

    void bracketGroup(bool afterIdentifier) {
        // Counting from depth 1 at the first byte inside is the same as starting at 2 after "[[".
        std::size_t k = i_ + 1, depth = 1;
        bool closed = false;
        while (k < n_) {
            const unsigned char b = byte(k++);
            // Nested brackets raise the depth, and an unclosed group runs to the end of the text.
            if (b == '[') ++depth;
            else if (b == ']' && --depth == 0) {
                closed = true;
                break;
            }
        }
        const std::size_t end = closed ? k : n_;
        if (afterIdentifier) { // a structured reference body: Sales[Price], Sales[[#This Row],[Qty]]
            copy(end);
            return;
        }
        const std::size_t contentEnd = closed ? end - 1 : (n_ > i_ + 1 ? n_ - 1 : i_ + 1);
        const std::string_view content = s_.substr(i_ + 1, contentEnd - (i_ + 1));
        if (!content.empty() && allDigits(content)) { // [1]Sheet1!$A$1: another workbook, left as written
            std::size_t e = end;
            while (e < n_ && (isIdentifierByte(byte(e)) || byte(e) == '!' || byte(e) == '$' || byte(e) == ':')) ++e;
            flags_.insert(TransformFlags::externalReference);
            copy(e);
            return;
        }
        // [Qty] written inside a table names no table, so a dropped table cannot be ruled out.
        if (!content.empty() && !droppedTables_.empty()) flags_.insert(TransformFlags::unconvertible);
        copy(end);
    }

    // Reads a sheet prefix at i_ into token_.sheets; the position after its "!", or none.
    std::optional<std::size_t> prefix() {
        // Clearing here means an unprefixed token reaches the action with no sheets, since the
        // reference parser leaves the list alone.
        token_.sheets.clear();
        if (byte(i_) == '\'') return quotedPrefix();
        const std::size_t r = identifierRun(i_);
        // r == i_ means no identifier was read. r >= n_ means the word ends the text, so no '!'
        // can follow it.
        if (r == i_ || r >= n_) return std::nullopt;
        if (byte(r) == '!') {
            token_.sheets.emplace_back(s_.substr(i_, r - i_));
            return r + 1;
        }
        // A colon after the first word makes a 3-D prefix only when a second word and '!' follow,
        // so A1:B2 is left to the reference parser.
        if (byte(r) == ':') {
            const std::size_t r2 = identifierRun(r + 1);
            if (r2 > r + 1 && r2 < n_ && byte(r2) == '!') { // Jan:Mar!B2
                token_.sheets.emplace_back(s_.substr(i_, r - i_));
                token_.sheets.emplace_back(s_.substr(r + 1, r2 - r - 1));
                return r2 + 1;
            }
        }
        return std::nullopt;
    }

    std::optional<std::size_t> quotedPrefix() {
        std::string name;
        std::size_t k = i_ + 1;
        // Doubled apostrophes in the first name stand for one each. An unterminated quote gives no
        // prefix.
        for (;;) {
            if (k >= n_) return std::nullopt;
            if (byte(k) == '\'') {
                if (k + 1 < n_ && byte(k + 1) == '\'') {
                    name += '\'';
                    k += 2;
                    continue;
                }
                ++k;
                break;
            }
            name += s_[k++];
        }
        if (k >= n_) return std::nullopt;
        if (byte(k) == '!') {
            const std::size_t open = name.find('['), close = name.find(']');
            // The index check runs before the colon split, so the whole '[1]Sheet 1' text,
            // brackets included, is kept as one sheet name.
            if (open == 0 && close != std::string::npos && close > 1 &&
                allDigits(std::string_view(name).substr(1, close - 1))) { // '[1]Sheet 1'!A1
                flags_.insert(TransformFlags::externalReference);
                token_.sheets.push_back(std::move(name));
                return k + 1;
            }
            const std::size_t colon = name.find(':');
            // A colon at either end of the name does not split it.
            if (colon != std::string::npos && colon > 0 && colon + 1 < name.size()) { // 'Jan 2024:Mar 2024'!B2
                token_.sheets.push_back(name.substr(0, colon));
                token_.sheets.push_back(name.substr(colon + 1));
                return k + 1;
            }
            token_.sheets.push_back(std::move(name));
            return k + 1;
        }
        // After the closing quote, only '!' or ':' can continue a prefix; anything else means the
        // quoted text was no prefix.
        if (byte(k) != ':') return std::nullopt;
        std::size_t m = k + 1;
        std::string_view second;
        if (m < n_ && byte(m) == '\'') { // doubled quotes are not recognised in this second name
            const std::size_t close = s_.find('\'', m + 1);
            if (close == std::string_view::npos) return std::nullopt;
            second = s_.substr(m + 1, close - m - 1);
            m = close + 1;
        } else {
            const std::size_t r = identifierRun(m);
            if (r == m) return std::nullopt;
            second = s_.substr(m, r - m);
            m = r;
        }
        // The second name must be followed by '!', so 'Jan':Mar!B2 gives the sheets Jan and Mar.
        if (m >= n_ || byte(m) != '!') return std::nullopt;
        token_.sheets.push_back(std::move(name));
        token_.sheets.emplace_back(second);
        return m + 1;
    }

    void token() {
        const auto prefixEnd = prefix();
        if (!prefixEnd && byte(i_) == '\'') { // no prefix: the quoted text is scanned like any other
            copy(i_ + 1);
            return;
        }
        const std::size_t p = prefixEnd.value_or(i_);
        // A reference must also end where no identifier byte, '!', '(' or '[' follows, so LOG10(
        // is read as a function name rather than as the reference LOG10.
        if (const auto end = parseReferenceInto(s_, p, token_); end && isReferenceEnd(s_, *end)) {
            apply(p, *end, action_(token_), true);
            return;
        }
        if (prefixEnd) qualifiedName(p);
        else name();
    }

    // Writes the edit for the token whose prefix runs from i_ to p and whose item runs to `end`.
    void apply(std::size_t p, std::size_t end, const RefEdit& edit, bool isReference) {
        // A failed edit flags the formula and leaves the token as written, so the output text
        // stays whole.
        switch (edit.kind) {
        case RefEdit::Kind::fail:
            flags_.insert(TransformFlags::unconvertible);
            [[fallthrough]];
        case RefEdit::Kind::keep:
            copy(end);
            return;
        case RefEdit::Kind::replace:
            // The prefix spans i_ to p: the text before the token is flushed, the new prefix is
            // written, and the old one is skipped. For an unprefixed token i_ equals p, so the
            // prefix is inserted without removing anything.
            if (edit.prefix) {
                flushTo(i_);
                out_.append(*edit.prefix);
                copied_ = p;
            }
            // For a qualified name, only the prefix can change, and any reference text in the edit
            // is ignored.
            if (isReference && edit.reference) {
                flushTo(p);
                out_.append(*edit.reference);
                copied_ = end;
            }
            // rewritten is set even when the new text equals the old.
            flags_.insert(TransformFlags::rewritten);
            i_ = end;
            return;
        }
    }

    // A prefix without a reference after it: Sheet1!MyName, 'Data'!#REF!.
    void qualifiedName(std::size_t p) {
        std::size_t e = p;
        // Error literals such as #REF! or #NAME? run up to and include their '!' or '?'. #N/A
        // stops at the first byte that is neither an identifier byte nor '/'.
        if (p < n_ && byte(p) == '#') {
            for (e = p + 1; e < n_;) {
                const unsigned char b = byte(e);
                if (b == '!' || b == '?') {
                    ++e;
                    break;
                }
                if (!isIdentifierByte(b) && b != '/') break;
                ++e;
            }
        } else {
            e = identifierRun(p);
        }
        // With nothing after the prefix, only the prefix is consumed and scanning resumes at p.
        if (e == p) {
            copy(p);
            return;
        }
        // The fields are reset so values from an earlier reference never reach the action with
        // this name.
        token_.kind = RefToken::Kind::cell;
        token_.r1 = -1;
        token_.c1 = token_.r2 = token_.c2 = 0;
        token_.absR1 = token_.absC1 = token_.absR2 = token_.absC2 = false;
        apply(p, e, action_(token_), false);
    }

    void name() {
        std::size_t e = i_;
        while (e < n_ && (isIdentifierByte(byte(e)) || byte(e) == '$')) ++e;
        const std::string_view word = s_.substr(i_, e - i_);
        const int next = e < n_ ? byte(e) : -1;
        // Words starting with a digit are numbers and are copied without any lookup.
        const bool startsWithDigit = isDigit(byte(i_));
        if (!startsWithDigit) {
            // A renamed table before '[' is rewritten at once, and no other check runs for it.
            if (!tableRenames_.empty() && next == '[') {
                const auto it = tableRenames_.find(UnicodeText::caseInsensitiveKey(word));
                if (it != tableRenames_.end()) return replaceName(e, it->second);
            }
            if (!failFunctions_.empty() && next == '(') {
                std::string upper = upperASCII(word);
                // Functions are matched in ASCII upper case with any _XLFN. prefix removed, so
                // _xlfn.offset( matches OFFSET.
                const std::string_view function =
                    std::string_view(upper).starts_with("_XLFN.") ? std::string_view(upper).substr(6) : upper;
                if (failFunctions_.count(function)) flags_.insert(TransformFlags::unconvertible);
            }
            if (!droppedTables_.empty() && next == '[') {
                if (droppedTables_.count(UnicodeText::caseInsensitiveKey(word)))
                    flags_.insert(TransformFlags::unconvertible);
            }
            // Defined names are looked up only when the word is not a table before '[' and does
            // not follow '!'. A word after '!' belongs to a sheet-qualified name, which goes to
            // the action.
            if ((!droppedNames_.empty() || !nameRenames_.empty()) && next != '[' && (i_ == 0 || byte(i_ - 1) != '!')) {
                const std::string key = UnicodeText::caseInsensitiveKey(word);
                if (droppedNames_.count(key)) {
                    flags_.insert(TransformFlags::unconvertible);
                } else if (const auto it = nameRenames_.find(key); it != nameRenames_.end()) {
                    return replaceName(e, it->second);
                }
            }
        }
        copy(e);
    }

    // Skips the original word and writes its replacement in one step.
    void replaceName(std::size_t end, const std::string& replacement) {
        flushTo(i_);
        out_.append(replacement);
        flags_.insert(TransformFlags::rewritten);
        copied_ = i_ = end;
    }

    // The formula being scanned and its length.
    std::string_view s_;
    std::size_t n_;
    // The next unread byte; input between copied_ and i_ is copied but not yet appended.
    std::size_t i_ = 0;
    std::size_t copied_ = 0; // input before this is in out_
    std::string out_;
    // Flags gathered during the scan and returned with the text.
    TransformFlags flags_;
    RefToken token_; // reused for every token, so its sheet list keeps its capacity
    const NameSet& droppedNames_;
    const NameMap<std::string>& nameRenames_;
    const NameSet& droppedTables_;
    const NameMap<std::string>& tableRenames_;
    const NameSet& failFunctions_;
    RefAction action_;

public:
    // Static and public so that the free parseReference can share the parser without a Scanner.
    static std::optional<std::size_t> parseReferenceInto(std::string_view s, std::size_t start, RefToken& t);
};

std::optional<std::size_t> Scanner::parseReferenceInto(std::string_view s, std::size_t start, RefToken& t) {
    const std::size_t n = s.size();
    std::size_t pos = start;
    const auto colon = [&](std::size_t k) { return k < n && s[k] == ':'; };
    // Forms are tried from longest to shortest. A cell may extend to a range by a second cell; a
    // column alone needs ':' and a column (A:C); a row alone needs ':' and a row (3:5).
    if (const auto col = parseColumnPart(s, pos, n)) {
        if (const auto row = parseRowPart(s, pos, n)) {
            t.kind = RefToken::Kind::cell;
            t.r1 = t.r2 = row->value;
            t.c1 = t.c2 = col->value;
            t.absR1 = t.absR2 = row->absolute;
            t.absC1 = t.absC2 = col->absolute;
            // An incomplete second half leaves a single cell that ends before the colon: A1:B
            // gives the cell A1, and :B is scanned afterwards.
            if (colon(pos)) {
                std::size_t second = pos + 1;
                const auto col2 = parseColumnPart(s, second, n);
                const auto row2 = col2 ? parseRowPart(s, second, n) : std::nullopt;
                if (col2 && row2) {
                    t.kind = RefToken::Kind::range;
                    t.r2 = row2->value;
                    t.c2 = col2->value;
                    t.absR2 = row2->absolute;
                    t.absC2 = col2->absolute;
                    pos = second;
                }
            }
            return pos;
        }
        // A column without a row is a reference only as the first half of a column range, so SUM
        // alone returns none.
        if (!colon(pos)) return std::nullopt;
        std::size_t second = pos + 1;
        const auto col2 = parseColumnPart(s, second, n);
        if (!col2) return std::nullopt;
        t.kind = RefToken::Kind::colRange;
        t.r1 = t.r2 = 0;
        t.c1 = col->value;
        t.c2 = col2->value;
        t.absR1 = t.absR2 = false;
        t.absC1 = col->absolute;
        t.absC2 = col2->absolute;
        return second;
    }
    const auto row = parseRowPart(s, pos, n);
    if (!row || !colon(pos)) return std::nullopt; // a lone row number is never a reference
    std::size_t second = pos + 1;
    const auto row2 = parseRowPart(s, second, n);
    if (!row2) return std::nullopt;
    t.kind = RefToken::Kind::rowRange;
    t.c1 = t.c2 = 0;
    t.r1 = row->value;
    t.r2 = row2->value;
    t.absC1 = t.absC2 = false;
    t.absR1 = row->absolute;
    t.absR2 = row2->absolute;
    return second;
}

void appendColumn(std::int64_t column, bool absolute, std::string& out) {
    if (absolute) out += '$';
    A1::appendColumnLetters(out, column);
}

// Digits are built backwards in a local buffer. Negating through unsigned keeps the lowest int64
// value from overflowing, and a negative row is written with a leading minus.
void appendRow(std::int64_t row, bool absolute, std::string& out) {
    if (absolute) out += '$';
    char digits[24];
    std::size_t k = sizeof digits;
    std::uint64_t v = row < 0 ? 0 - static_cast<std::uint64_t>(row) : static_cast<std::uint64_t>(row);
    do {
        digits[--k] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (row < 0) digits[--k] = '-';
    out.append(digits + k, sizeof digits - k);
}

// Static empty tables give the short transform overload references that outlive the call.
const NameSet& noNames() {
    static const NameSet empty;
    return empty;
}

const NameMap<std::string>& noRenames() {
    static const NameMap<std::string> empty;
    return empty;
}

} // namespace

TransformResult transform(std::string_view text, const NameSet& droppedNames, const NameMap<std::string>& nameRenames,
                          const NameSet& droppedTables, const NameMap<std::string>& tableRenames,
                          const NameSet& failFunctions, RefAction action) {
    // Empty text returns an empty result with no flags, without building a Scanner.
    if (text.empty()) return {};
    return Scanner(text, droppedNames, nameRenames, droppedTables, tableRenames, failFunctions, action).run();
}

TransformResult transform(std::string_view text, RefAction action) {
    return transform(text, noNames(), noRenames(), noNames(), noRenames(), noNames(), action);
}

std::optional<ParsedReference> parseReference(std::string_view bytes, std::size_t start,
                                              std::vector<std::string> sheets) {
    ParsedReference parsed;
    // parseReferenceInto never sets sheets, so the caller's sheets are attached afterwards. No
    // isReferenceEnd check is made here.
    const auto end = Scanner::parseReferenceInto(bytes, start, parsed.token);
    if (!end) return std::nullopt;
    parsed.token.sheets = std::move(sheets);
    parsed.end = *end;
    return parsed;
}

std::optional<ReferencePart> parseColumnPart(std::string_view bytes, std::size_t& pos, std::size_t end) {
    // Viewing only up to end stops the read at the caller's bound, and pos moves only when a
    // column was read.
    const ReferencePart part = A1::readColumnPart(bytes.substr(0, end), pos);
    if (!part.isColumn()) return std::nullopt;
    pos = part.end;
    return part;
}

std::optional<ReferencePart> parseRowPart(std::string_view bytes, std::size_t& pos, std::size_t end) {
    const ReferencePart part = A1::readRowPart(bytes.substr(0, end), pos);
    // A row with more digits than maxRowDigits is rejected, even when A1 reads it as a row.
    if (!part.isRow() || part.length > maxRowDigits) return std::nullopt;
    pos = part.end;
    return part;
}

bool isReferenceEnd(std::string_view bytes, std::size_t pos) {
    if (pos >= bytes.size()) return true;
    const unsigned char c = static_cast<unsigned char>(bytes[pos]);
    // A1 followed by '(', '!', '[' or more identifier bytes is a function, a prefix, a table or a
    // longer word, not a reference.
    return !(isIdentifierByte(c) || c == '!' || c == '(' || c == '[');
}

// A cell writes only its first corner, and the $ marks come from the abs flags, so a token's
// absoluteness comes back out as written.
void appendReferenceText(const RefToken& t, std::string& out) {
    switch (t.kind) {
    case RefToken::Kind::cell:
        appendColumn(t.c1, t.absC1, out);
        appendRow(t.r1, t.absR1, out);
        return;
    case RefToken::Kind::range:
        appendColumn(t.c1, t.absC1, out);
        appendRow(t.r1, t.absR1, out);
        out += ':';
        appendColumn(t.c2, t.absC2, out);
        appendRow(t.r2, t.absR2, out);
        return;
    case RefToken::Kind::rowRange:
        appendRow(t.r1, t.absR1, out);
        out += ':';
        appendRow(t.r2, t.absR2, out);
        return;
    case RefToken::Kind::colRange:
        appendColumn(t.c1, t.absC1, out);
        out += ':';
        appendColumn(t.c2, t.absC2, out);
        return;
    }
}

std::string referenceText(const RefToken& token) {
    std::string out;
    appendReferenceText(token, out);
    return out;
}

} // namespace Corvalen::FormulaRewriter
