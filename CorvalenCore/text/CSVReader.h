#pragma once


#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvalen {

class CSVReader;

// One record of a delimited file: its fields as UTF-8 text (ill-formed bytes repaired to U+FFFD).
// At most `CSV::maxStoredFields` fields are kept; `fieldCount` counts every field of the record,
// so a caller can refuse an overwide row with its true width without the reader holding it.
// A field is a view into the text read when it needs no rebuilding, else into the record's own
// buffer (undoubled quotes, text after a closing quote, repaired bytes). The reader reuses that
// buffer, so a field's view lives until the next record is read; copy what you keep (`toStrings`).
class CSVRecord {
public:
    class Iterator {
    public:
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const CSVRecord* record, std::size_t index) : record_(record), index_(index) {}
        std::string_view operator*() const { return (*record_)[index_]; }
        Iterator& operator++() { ++index_; return *this; }
        Iterator operator++(int) { Iterator old = *this; ++index_; return old; }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        const CSVRecord* record_ = nullptr;
        std::size_t index_ = 0;
    };

    CSVRecord() = default;
    // Fields point into this record's own buffer: a copy or a move would leave them behind.
    CSVRecord(const CSVRecord&) = delete;
    CSVRecord& operator=(const CSVRecord&) = delete;

    // Number of stored fields (0 for an empty line).
    std::size_t size() const { return fields_.size(); }
    bool empty() const { return fields_.empty(); }
    // Number of fields the record has, stored or not.
    std::size_t fieldCount() const { return fieldCount_; }
    // Whether any field, stored or not, holds text.
    bool hasNonEmptyField() const { return nonEmpty_; }

    std::string_view operator[](std::size_t index) const { return fields_[index]; }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, fields_.size()); }

    std::vector<std::string> toStrings() const;

    void clear() {
        bytes_.clear();
        fields_.clear();
        owned_.clear();
        fieldCount_ = 0;
        nonEmpty_ = false;
    }

private:
    friend class CSVReader;
    struct Owned {
        std::size_t index;  // in fields_
        std::size_t offset; // in bytes_
        std::size_t length;
    };
    std::string bytes_;                   // the rebuilt fields' bytes, back to back
    std::vector<std::string_view> fields_;
    std::vector<Owned> owned_;            // rebuilt fields, pointed into bytes_ once the record is whole
    std::size_t fieldCount_ = 0;
    bool nonEmpty_ = false;
};

namespace CSV {

// The largest field every caller allows: 4 MiB after undoubling quotes.
inline constexpr std::size_t maxFieldBytes = 4'194'304;
// Fields beyond this many in one record are counted but not kept (a sheet has 16,384 columns).
inline constexpr std::size_t maxStoredFields = 16'384;
// Cancellation is polled once per this many record ends.
inline constexpr std::size_t cancelPollRecords = 4'096;

} // namespace CSV

// Splits UTF-8 text into records of fields, one record per call to `next`. The quote is always
// the double quote; records end at LF, CR or CR LF outside quotes and at the end of the text.
// Throws CorvalenError::tooLarge for a field over `maxFieldBytes` and CorvalenError::cancelled
// when `isCancelled` answers true (asked after every 4,096th record end, before reading on).
class CSVReader {
public:
    CSVReader(std::string_view utf8, std::uint8_t delimiter, std::size_t maxFieldBytes = CSV::maxFieldBytes,
              std::function<bool()> isCancelled = {}, std::size_t maxStoredFields = CSV::maxStoredFields);
    CSVReader(const CSVReader&) = delete;
    CSVReader& operator=(const CSVReader&) = delete;

    // Reads the next record into `record`; false when the text is exhausted.
    bool next(CSVRecord& record);

    // Byte offset in the text where the next record begins.
    std::size_t offset() const { return pos_; }

    // The caller vouches that the whole text is well-formed UTF-8 (its loader checked or decoded
    // it), so that fields are not checked again.
    void trustUTF8() {
        validFrom_ = 0;
        validTo_ = text_.size();
    }

private:
    std::size_t findEnd(std::size_t from);
    std::size_t findQuote(std::size_t from);
    void loadBlock(std::size_t at);
    void addBytes(CSVRecord& record, std::size_t fieldStart, std::size_t from, std::size_t count);
    std::size_t rebuildField(CSVRecord& record, std::size_t open, std::size_t quoteAt);
    bool knownValid(std::size_t from, std::size_t to);
    void endField(CSVRecord& record, std::size_t from, std::size_t to, std::string_view field, bool owned);
    void keepField(CSVRecord& record, std::size_t from, std::size_t to, std::string_view field, bool owned);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::uint8_t delimiter_;
    std::size_t maxFieldBytes_;
    std::size_t maxStoredFields_;
    std::function<bool()> isCancelled_;
    std::size_t recordEnds_ = 0;
    bool pollPending_ = false;
    // Bit i of these masks: byte blockAt_ + i is the delimiter, CR or LF / the quote.
    std::size_t blockAt_ = 0;
    std::size_t blockLength_ = 0;
    std::uint64_t blockEnds_ = 0;
    std::uint64_t blockQuotes_ = 0;
    // Text known to be well-formed UTF-8, and where the next check of a stretch may begin.
    std::size_t validFrom_ = 0;
    std::size_t validTo_ = 0;
    std::size_t nextCheck_ = 0;
};

namespace CSV {

// Calls `consumer(const CSVRecord&)` once per record of `utf8`, in order. Empty text yields no
// record; an empty line yields an empty record. Whatever the consumer throws ends the reading.
// The counting variant: the number of records from the first one that holds a non-empty field
// to the end of the text (empty lines before it are not counted, later ones are).
std::size_t countRecords(std::string_view utf8, std::uint8_t delimiter, std::size_t maxFieldBytes,
                         const std::function<bool()>& isCancelled);

template <class Consumer>
void readRecords(std::string_view utf8, std::uint8_t delimiter, std::size_t maxFieldBytes,
                 const std::function<bool()>& isCancelled, Consumer&& consumer) {
    CSVReader reader(utf8, delimiter, maxFieldBytes, isCancelled);
    CSVRecord record;
    while (reader.next(record)) consumer(std::as_const(record));
}

} // namespace CSV

} // namespace Corvalen
