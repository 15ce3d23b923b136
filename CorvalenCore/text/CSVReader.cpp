#include "text/CSVReader.h"

#include "platform/UnicodeText.h"
#include "text/CSVEncoding.h"
#include "text/TextScan.h"
#include "base/CorvalenError.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Corvalen {

namespace {

constexpr char quote = '"';
constexpr std::size_t blockBytes = 64;
// Stretch of text checked for well-formed UTF-8 at a time, so that fields need no check of their own.
constexpr std::size_t validStretch = 65'536;

// Bits of 64 bytes at `p`: which are the delimiter, CR or LF, and which are the quote.
inline void classify(const char* p, char delimiter, std::uint64_t& ends, std::uint64_t& quotes) {
#if defined(__SSE2__)
    const __m128i d = _mm_set1_epi8(delimiter);
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i q = _mm_set1_epi8(quote);
    ends = 0;
    quotes = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, d), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, lf));
        ends |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * k);
        quotes |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, q)))) << (16 * k);
    }
#else
    ends = 0;
    quotes = 0;
    for (std::size_t i = 0; i < blockBytes; ++i) {
        const char c = p[i];
        ends |= static_cast<std::uint64_t>(c == delimiter || c == '\r' || c == '\n') << i;
        quotes |= static_cast<std::uint64_t>(c == quote) << i;
    }
#endif
}

// The limit as the engine names its own: whole mebibytes as "MB", whole kibibytes as "KB", else bytes.
std::string limitText(std::size_t bytes) {
    if (bytes >= 1'048'576 && bytes % 1'048'576 == 0) return std::to_string(bytes / 1'048'576) + " MB";
    if (bytes >= 1'024 && bytes % 1'024 == 0) return std::to_string(bytes / 1'024) + " KB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

[[noreturn, gnu::cold, gnu::noinline]] void fieldTooLarge(std::size_t limit) {
    throw CorvalenError::tooLarge("A field in this file is larger than " + limitText(limit) +
                                  "; the quotes may be unbalanced.");
}

} // namespace

std::vector<std::string> CSVRecord::toStrings() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (std::string_view field : *this) out.emplace_back(field);
    return out;
}

CSVReader::CSVReader(std::string_view utf8, std::uint8_t delimiter, std::size_t maxFieldBytes,
                     std::function<bool()> isCancelled, std::size_t maxStoredFields)
    : text_(utf8),
      delimiter_(delimiter),
      maxFieldBytes_(maxFieldBytes),
      maxStoredFields_(maxStoredFields),
      isCancelled_(std::move(isCancelled)) {}

[[gnu::noinline]] void CSVReader::loadBlock(std::size_t at) {
    blockAt_ = at;
    blockLength_ = std::min(blockBytes, text_.size() - at);
    const char delimiter = static_cast<char>(delimiter_);
    if (blockLength_ == blockBytes) {
        classify(text_.data() + at, delimiter, blockEnds_, blockQuotes_);
        return;
    }
    // The last bytes of the text, padded; bits past its end are cleared.
    char padded[blockBytes] = {};
    std::memcpy(padded, text_.data() + at, blockLength_);
    classify(padded, delimiter, blockEnds_, blockQuotes_);
    const std::uint64_t inside = (std::uint64_t{1} << blockLength_) - 1;
    blockEnds_ &= inside;
    blockQuotes_ &= inside;
}

// First delimiter, CR or LF at or after `from`; the text's size when none.
[[gnu::always_inline]] inline std::size_t CSVReader::findEnd(std::size_t from) {
    const std::size_t size = text_.size();
    while (from < size) {
        if (from < blockAt_ || from >= blockAt_ + blockLength_) loadBlock(from);
        const std::uint64_t bits = blockEnds_ >> (from - blockAt_);
        if (bits != 0) return from + static_cast<std::size_t>(__builtin_ctzll(bits));
        from = blockAt_ + blockLength_;
    }
    return size;
}

// First quote at or after `from`; the text's size when none.
[[gnu::always_inline]] inline std::size_t CSVReader::findQuote(std::size_t from) {
    const std::size_t size = text_.size();
    while (from < size) {
        if (from < blockAt_ || from >= blockAt_ + blockLength_) loadBlock(from);
        const std::uint64_t bits = blockQuotes_ >> (from - blockAt_);
        if (bits != 0) return from + static_cast<std::size_t>(__builtin_ctzll(bits));
        from = blockAt_ + blockLength_;
    }
    return size;
}

void CSVReader::addBytes(CSVRecord& record, std::size_t fieldStart, std::size_t from, std::size_t count) {
    if (count == 0) return;
    const std::size_t held = record.bytes_.size() - fieldStart;
    if (count > maxFieldBytes_ - held) fieldTooLarge(maxFieldBytes_);
    record.bytes_.append(text_.data() + from, count);
}

// A quoted field that cannot be a view of the text: its bytes are copied into the record with
// doubled quotes undoubled, then what follows the closing quote up to the field's end. `open` is
// the first byte after the opening quote, `quoteAt` the first quote after it. Answers where the
// field ends in the text.
std::size_t CSVReader::rebuildField(CSVRecord& record, std::size_t open, std::size_t quoteAt) {
    const std::size_t size = text_.size();
    const std::size_t fieldStart = record.bytes_.size();
    std::size_t p = open;
    std::size_t q = quoteAt;
    for (;;) {
        if (q == size) {
            // Quotes left open run to the end of the text.
            addBytes(record, fieldStart, p, size - p);
            return size;
        }
        addBytes(record, fieldStart, p, q - p);
        if (q + 1 < size && text_[q + 1] == quote) {
            addBytes(record, fieldStart, q, 1);
            p = q + 2;
            q = findQuote(p);
            continue;
        }
        p = q + 1;
        break;
    }
    // What follows a closing quote goes on unquoted: quotes there are ordinary bytes.
    const std::size_t stop = findEnd(p);
    addBytes(record, fieldStart, p, stop - p);
    return stop;
}

// Whether text[from, to) lies in a stretch known to be well-formed UTF-8. Every field is cut from
// the text at ASCII bytes (delimiter, quotes, line ends), so a field cut from a well-formed
// stretch is well-formed too. With a delimiter outside ASCII each field is checked on its own.
[[gnu::noinline]] bool CSVReader::knownValid(std::size_t from, std::size_t to) {
    if (from >= validFrom_ && to <= validTo_) return true;
    if (delimiter_ >= 0x80 || from < nextCheck_) return false;
    std::size_t stop = std::min(text_.size(), from + validStretch);
    while (stop < text_.size() && static_cast<unsigned char>(text_[stop]) >= 0x80) ++stop;
    nextCheck_ = stop;
    if (!CSV::isValidUTF8(text_.substr(from, stop - from))) return false;
    validFrom_ = from;
    validTo_ = stop;
    return to <= stop;
}

// Keeps a field whose bytes are `field` (a view of text[from, to), or the record's last bytes when
// `owned`) when there is room, its ill-formed UTF-8 repaired.
[[gnu::noinline]] void CSVReader::keepField(CSVRecord& record, std::size_t from, std::size_t to, std::string_view field,
                                            bool owned) {
    std::string& bytes = record.bytes_;
    const std::size_t fieldStart = bytes.size() - (owned ? field.size() : 0);
    if (record.fields_.size() >= maxStoredFields_) {
        if (owned) bytes.resize(fieldStart);
        return;
    }
    if (!field.empty() && !knownValid(from, to) && !TextScan::isASCII(field) &&
        !UnicodeText::isValidUTF8(field)) {
        std::string repaired = UnicodeText::repairUTF8(field);
        bytes.resize(fieldStart);
        bytes += repaired;
        owned = true;
    }
    if (owned) {
        record.owned_.push_back({record.fields_.size(), fieldStart, bytes.size() - fieldStart});
        record.fields_.emplace_back();
    } else {
        record.fields_.push_back(field);
    }
}

// Counts a field and keeps it; the common case, a view of checked text, is kept here.
[[gnu::always_inline]] inline void CSVReader::endField(CSVRecord& record, std::size_t from, std::size_t to,
                                                       std::string_view field, bool owned) {
    ++record.fieldCount_;
    if (!field.empty()) record.nonEmpty_ = true;
    if (!owned && record.fields_.size() < maxStoredFields_ && (field.empty() || (from >= validFrom_ && to <= validTo_))) {
        record.fields_.push_back(field);
        return;
    }
    keepField(record, from, to, field, owned);
}

bool CSVReader::next(CSVRecord& record) {
    if (pollPending_) {
        pollPending_ = false;
        if (isCancelled_ && isCancelled_()) throw CorvalenError::cancelled();
    }
    const std::size_t size = text_.size();
    if (pos_ >= size) return false;
    record.clear();

    const char delimiter = static_cast<char>(delimiter_);
    const char* const begin = text_.data();
    std::size_t p = pos_;
    bool started = false; // a delimiter or an opening quote was met in this record

    for (;;) {
        std::size_t from = p; // where the field's bytes begin in the text
        std::string_view field;
        bool owned = false;
        if (p < size && begin[p] == quote) {
            started = true;
            from = p + 1;
            const std::size_t q = findQuote(from);
            const bool closes = q < size && !(q + 1 < size && begin[q + 1] == quote);
            if (q == size || (closes && (q + 1 == size || begin[q + 1] == delimiter || begin[q + 1] == '\r' ||
                                         begin[q + 1] == '\n'))) {
                // Nothing to undouble and nothing after the closing quote: the field is the text.
                if (q - from > maxFieldBytes_) fieldTooLarge(maxFieldBytes_);
                field = std::string_view(begin + from, q - from);
                p = q == size ? size : q + 1;
            } else {
                const std::size_t held = record.bytes_.size();
                p = rebuildField(record, from, q);
                field = std::string_view(record.bytes_).substr(held);
                owned = true;
            }
        } else {
            const std::size_t stop = findEnd(p);
            if (stop - p > maxFieldBytes_) fieldTooLarge(maxFieldBytes_);
            field = std::string_view(begin + p, stop - p);
            p = stop;
        }

        if (p == size) {
            if (started || !field.empty() || record.fieldCount_ > 0) endField(record, from, p, field, owned);
            pos_ = size;
            break;
        }
        const char c = begin[p];
        if (c == delimiter) {
            endField(record, from, p, field, owned);
            ++p;
            started = true;
            continue;
        }
        if (started || !field.empty() || record.fieldCount_ > 0) endField(record, from, p, field, owned);
        ++p;
        if (c == '\r' && p < size && begin[p] == '\n') ++p;
        ++recordEnds_;
        if (recordEnds_ % CSV::cancelPollRecords == 0 && isCancelled_) pollPending_ = true;
        pos_ = p;
        break;
    }
    // Rebuilt fields point into the record's buffer only now that it no longer grows.
    for (const CSVRecord::Owned& o : record.owned_)
        record.fields_[o.index] = std::string_view(record.bytes_.data() + o.offset, o.length);
    return true;
}

namespace CSV {

std::size_t countRecords(std::string_view utf8, std::uint8_t delimiter, std::size_t maxFieldBytes,
                         const std::function<bool()>& isCancelled) {
    std::size_t count = 0;
    readRecords(utf8, delimiter, maxFieldBytes, isCancelled, [&](const CSVRecord& record) {
        if (count > 0 || record.hasNonEmptyField()) ++count;
    });
    return count;
}

} // namespace CSV

} // namespace Corvalen
