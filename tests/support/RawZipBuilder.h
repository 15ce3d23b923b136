#pragma once

// Builds ZIP archives byte by byte for tests, with every field open to a lie: sizes, offsets,
// counts, names, attributes and the end records can all be set to what a hostile file would hold.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Corvalen::Testing {

// Raw DEFLATE of `content` through ISA-L (level 0 or 1).
std::string deflateRaw(const std::string& content, int level = 1);
std::uint32_t crcOf(const std::string& content);

struct RawEntry {
    std::string name;      // name bytes of the central record
    std::string localName; // name bytes of the local header
    std::string data;      // bytes after the local header, as stored
    std::string descriptor; // bytes after the data (a data descriptor, or junk)
    std::uint16_t versionMadeBy = 20; // high byte: host system (3 = Unix)
    std::uint16_t flags = 0;
    std::uint16_t localFlags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;            // uncompressed size in the central record
    std::uint64_t compressedSize = 0;  // compressed size in the central record
    std::uint32_t externalAttributes = 0;
    std::string centralExtra; // extra field bytes after any ZIP64 field
    std::string localExtra;
    std::string comment;
    bool zip64 = false; // write 0xFFFFFFFF for sizes and offset and a ZIP64 extra field
    std::optional<std::uint64_t> headerOffset; // the offset written, instead of the real one
    bool writeLocal = true; // false: only the central record exists
};

class RawZipBuilder {
public:
    // A stored or deflated entry with true sizes and CRC; the record can be changed afterwards.
    RawEntry& stored(const std::string& name, const std::string& content);
    RawEntry& deflated(const std::string& name, const std::string& content, int level = 1);
    RawEntry& add(RawEntry entry);

    std::vector<RawEntry> entries;
    std::string prefix;                   // bytes before the first local header
    std::uint64_t directoryPadding = 0;   // zero bytes after the central records, counted in its size
    std::optional<std::uint64_t> entryCount;      // end-record values instead of the true ones
    std::optional<std::uint64_t> directorySize;
    std::optional<std::uint64_t> directoryOffset;
    bool zip64End = false;                // write a ZIP64 end record and locator, 0xFFFF... in the end record
    std::optional<std::uint64_t> locatorTarget; // where the locator points, instead of the ZIP64 record
    std::string comment;
    std::optional<std::uint16_t> commentLength; // instead of comment.size()
    std::string trailing;                 // bytes after the end record

    // Offset of entry i's local header once laid out.
    std::uint64_t localOffset(std::size_t index) const;
    std::string build() const;
    // Writes the archive, leaving the directory padding as a hole so large directories stay cheap.
    void writeTo(const std::filesystem::path& path) const;

private:
    struct Layout {
        std::string head;     // prefix, local headers and data, central records
        std::uint64_t padding = 0;
        std::string tail;     // ZIP64 records and the end record
    };
    Layout layout() const;
};

} // namespace Corvalen::Testing
