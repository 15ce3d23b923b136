#pragma once

#include "platform/FileIO.h"
#include "package/FunctionRef.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Corvalen {

// An open ZIP package, read with positioned reads only. Opening reads the whole central directory
// and sorts every entry into usable entries, raw-only entries (copyable as stored) and skipped
// entries with a reason; package-wide faults and limits throw CorvalenError. Not changed after
// construction, so entry pointers and references stay valid for the archive's life.
class ZipArchive {
public:
    struct Entry {
        std::string name;                 // decoded name
        std::uint64_t size = 0;           // uncompressed size (ZIP64 value when present)
        std::uint64_t compressedSize = 0; // stored size (ZIP64 value when present)
        std::uint16_t method = 0;         // 0 stored, 8 deflated; raw-only entries may hold others
        std::uint32_t crc = 0;            // CRC-32 of the uncompressed bytes
        std::uint64_t headerOffset = 0;   // absolute offset of the local header
        std::int64_t nameLength = 0;      // byte length of the name as stored
        std::uint64_t dataOffset = 0;     // first data byte; 0 until the local header is checked

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Skipped {
        std::string name;
        std::string reason; // short, lower-case

        friend bool operator==(const Skipped&, const Skipped&) = default;
    };

    // A read-only view of produced bytes, valid only during the consumer's call.
    using Chunk = std::span<const std::uint8_t>;
    // Returns true when the work is to stop; an empty reference means no cancel test.
    using CancelTest = FunctionRef<bool()>;
    using Consumer = FunctionRef<void(Chunk)>;

    // Opens the file and reads its directory. Throws CorvalenError.
    explicit ZipArchive(const std::filesystem::path& url);
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    const std::filesystem::path& url() const { return url_; }
    const std::vector<Entry>& entries() const { return entries_; }
    const std::vector<Skipped>& skipped() const { return skipped_; }
    // The entry set aside under this part's name: the exact name first, then one that differs only
    // in case.
    const Skipped* setAside(std::string_view part) const;
    const std::vector<Entry>& rawOnly() const { return rawOnly_; }
    int fd() const { return fd_.get(); }
    std::uint64_t fileSize() const { return fileSize_; }
    const std::string& label() const { return label_; }

    // Lookups: the exact name first, then the lower-cased name when exactly one usable entry has
    // it. Only usable entries are found.
    const Entry* entry(std::string_view name) const;
    bool contains(std::string_view name) const { return entry(name) != nullptr; }
    std::vector<std::string> entryNames() const;
    // True when this archive lists the entry as usable under its name at its header offset.
    bool owns(const Entry& entry) const;

    // Whole reads into memory; throw when the name is missing or the size exceeds `limit`.
    std::string data(std::string_view name, std::uint64_t limit) const;
    std::string entryData(const Entry& entry, std::uint64_t limit) const;

    // Reads an entry chunk by chunk into `consumer`, checking its size against `limit` first and
    // its length and CRC-32 against the directory. An exception from the consumer ends the read
    // and reaches the caller unchanged.
    void read(const Entry& entry, std::uint64_t limit, Consumer consumer, CancelTest cancel = {}) const;
    // The same read with the bytes dropped: only the length and CRC-32 are tested.
    void verify(const Entry& entry, std::uint64_t limit, CancelTest cancel = {}) const;

    // An entry name as text: UTF-8 when valid, otherwise ISO 8859-1.
    static std::string decodeName(std::string_view bytes);
    // The reason a decoded name is refused, or nothing.
    static std::optional<std::string> nameProblem(std::string_view name);

private:
    void readDirectory();
    void readExactly(void* buffer, std::int64_t count, std::uint64_t offset) const;
    std::vector<std::size_t> checkLocalHeaders(std::vector<Entry>& list) const;
    void readEntry(const Entry& entry, std::uint64_t limit, Consumer consumer, CancelTest cancel) const;

    std::filesystem::path url_;
    std::vector<Entry> entries_;
    std::vector<Skipped> skipped_;
    std::vector<Entry> rawOnly_;
    std::unordered_map<std::string, std::size_t> byName_;      // canonical key -> index in entries_
    FileIO::UniqueFd fd_;
    std::uint64_t fileSize_ = 0;
    std::string label_;
    std::unordered_map<std::string, std::size_t> byLowerName_; // lower-cased canonical key -> index
};

} // namespace Corvalen
