#include "text/CSVReader.h"

#include "platform/UnicodeText.h"
#include "workbook/CorvalenError.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Corvalen {

namespace {

constexpr char quote = '"';

// First byte at or after `p` that is the delimiter, CR or LF; `end` when none.
inline const char* findFieldEnd(const char* p, const char* end, char delimiter) {
#if defined(__SSE2__)
    const __m128i d = _mm_set1_epi8(delimiter);
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, d), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, lf));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != delimiter && *p != '\r' && *p != '\n') ++p;
    return p;
}

inline bool hasNonASCII(const char* p, std::size_t n) {
    std::uint64_t acc = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        acc |= word;
    }
    for (; i < n; ++i) acc |= static_cast<unsigned char>(p[i]);
    return (acc & 0x8080808080808080ull) != 0;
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

void CSVReader::addBytes(CSVRecord& record, std::size_t fieldStart, const char* from, std::size_t count) {
    if (count == 0) return;
    const std::size_t held = record.bytes_.size() - fieldStart;
    if (count > maxFieldBytes_ - held)
        throw CorvalenError::tooLarge("A field in this file is larger than 4 MB; the quotes may be unbalanced.");
    record.bytes_.append(from, count);
}

void CSVReader::endField(CSVRecord& record, std::size_t fieldStart) {
    ++record.fieldCount_;
    std::string& bytes = record.bytes_;
    if (bytes.size() > fieldStart) record.nonEmpty_ = true;
    if (record.ends_.size() >= maxStoredFields_) {
        bytes.resize(fieldStart);
        return;
    }
    const std::size_t length = bytes.size() - fieldStart;
    if (length != 0 && hasNonASCII(bytes.data() + fieldStart, length)) {
        const std::string_view field(bytes.data() + fieldStart, length);
        if (!UnicodeText::isValidUTF8(field)) {
            std::string repaired = UnicodeText::repairUTF8(field);
            bytes.resize(fieldStart);
            bytes += repaired;
        }
    }
    record.ends_.push_back(bytes.size());
}

bool CSVReader::next(CSVRecord& record) {
    if (pollPending_) {
        pollPending_ = false;
        if (isCancelled_ && isCancelled_()) throw CorvalenError::cancelled();
    }
    if (pos_ >= text_.size()) return false;
    record.clear();

    const char delimiter = static_cast<char>(delimiter_);
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* p = begin + pos_;
    bool started = false; // a delimiter or an opening quote was met in this record

    for (;;) {
        const std::size_t fieldStart = record.bytes_.size();
        if (p < end && *p == quote) {
            started = true;
            ++p;
            for (;;) {
                const void* found = std::memchr(p, quote, static_cast<std::size_t>(end - p));
                if (found == nullptr) {
                    // Quotes left open run to the end of the text.
                    addBytes(record, fieldStart, p, static_cast<std::size_t>(end - p));
                    p = end;
                    break;
                }
                const char* q = static_cast<const char*>(found);
                addBytes(record, fieldStart, p, static_cast<std::size_t>(q - p));
                if (q + 1 < end && q[1] == quote) {
                    addBytes(record, fieldStart, q, 1);
                    p = q + 2;
                    continue;
                }
                p = q + 1;
                break;
            }
        }
        // Unquoted bytes, or what follows a closing quote: quotes here are ordinary bytes.
        const char* stop = findFieldEnd(p, end, delimiter);
        addBytes(record, fieldStart, p, static_cast<std::size_t>(stop - p));
        p = stop;

        if (p == end) {
            if (started || record.bytes_.size() > fieldStart || record.fieldCount_ > 0)
                endField(record, fieldStart);
            pos_ = text_.size();
            return true;
        }
        const char c = *p++;
        if (c == delimiter) {
            endField(record, fieldStart);
            started = true;
            continue;
        }
        if (c == '\r' && p < end && *p == '\n') ++p;
        if (started || record.bytes_.size() > fieldStart || record.fieldCount_ > 0)
            endField(record, fieldStart);
        ++recordEnds_;
        if (recordEnds_ % CSV::cancelPollRecords == 0 && isCancelled_) pollPending_ = true;
        pos_ = static_cast<std::size_t>(p - begin);
        return true;
    }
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
