// ZipFileWriter: raw copies of a source package's entries, stored bytes unchanged, and entries the
// caller has deflated already.
#include "package/ZipFileWriter.h"
#include "package/ZipFormat.h"

#include "base/CorvalenError.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <memory>
#include <unistd.h>

namespace Corvalen {

namespace {

// Upper bound of one read and one put while copying; each part's buffer is the smaller of this and
// its stored size.
constexpr std::size_t copyAreaSize = 262'144;
// Passed to verify as its limit; 2 << 30 is 2 GiB.
constexpr std::uint64_t verifyLimit = std::uint64_t{2} << 30;
// Sizes at or above this are refused: the local header keeps them in 32-bit fields, where
// 0xffffffff is the zip64 marker.
constexpr std::uint64_t sizeLimit = 0xffffffff;

} // namespace

void ZipFileWriter::copyRaw(const ZipArchive::Entry& entry, const ZipArchive& source,
                            std::optional<std::string_view> newName, ZipArchive::CancelTest cancel) {
    assert(!inBody_ && "a body must not add another entry to its own writer");
    const std::string_view name = newName.value_or(entry.name);
    checkName(name);

    // Entries pointing at the same bytes must not multiply the source's data.
    std::uint64_t& used = rawBudget_[&source];
    // Written as a subtraction so the sum cannot overflow: with a 1000-byte file, 700 bytes
    // already used and a 400-byte part, 700 > 600 throws. The budget is kept per source object,
    // across all copies from it.
    if (entry.compressedSize > source.fileSize() || used > source.fileSize() - entry.compressedSize)
        throw CorvalenError::corrupt(source.label(), "its parts add up to more data than the file holds");
    used += entry.compressedSize;

    // Only an entry that the source reports as its own is verified.
    if (source.owns(entry)) source.verify(entry, verifyLimit, cancel);

    if (entry.compressedSize >= sizeLimit || entry.size >= sizeLimit)
        throw CorvalenError::tooLarge("A part is larger than 4 GB.");

    // Any method is copied as stored: the bytes travel unchanged with the source's method.
    const std::uint64_t headerOffset = position_;
    putLocalHeader(name, ZipFormat::utf8Flag, entry.method, entry.crc, static_cast<std::uint32_t>(entry.compressedSize),
                   static_cast<std::uint32_t>(entry.size));

    const std::uint64_t fileSize = source.fileSize();
    // A data offset of 0 is taken as unset; the size test subtracts so that offset plus size
    // cannot wrap.
    if (entry.dataOffset == 0 || entry.dataOffset > fileSize || fileSize - entry.dataOffset < entry.compressedSize)
        throw CorvalenError::corrupt(source.label(), "part " + entry.name + " is truncated");

    // Sized to the part: a package of thousands of small parts must not clear a whole area for each.
    const auto area = std::make_unique_for_overwrite<std::uint8_t[]>(
        static_cast<std::size_t>(std::min<std::uint64_t>(entry.compressedSize, copyAreaSize)));
    std::uint64_t remaining = entry.compressedSize;
    std::uint64_t offset = entry.dataOffset;
    // A part of size 0 skips the loop and writes only its header.
    while (remaining > 0) {
        if (cancel && cancel()) throw CorvalenError::cancelled();
        const std::size_t n = remaining < copyAreaSize ? static_cast<std::size_t>(remaining) : copyAreaSize;
        // pread may return fewer bytes than asked, so each piece is filled completely before it is
        // put.
        for (std::size_t filled = 0; filled < n;) {
            const ssize_t got = ::pread(source.fd(), area.get() + filled, n - filled,
                                        static_cast<off_t>(offset + filled));
            if (got < 0 && errno == EINTR) continue;
            // End of file was reached before the stated size was read.
            if (got == 0) throw CorvalenError::corrupt(source.label(), "the archive is truncated");
            if (got < 0) throw CorvalenError::corrupt(source.label(), "the archive could not be read");
            filled += static_cast<std::size_t>(got);
        }
        put(area.get(), n);
        remaining -= n;
        offset += n;
    }

    // No data descriptor, because the sizes were known and written in the local header.
    central_.push_back(CEntry{std::string(name), entry.method, entry.crc,
                              static_cast<std::uint32_t>(entry.compressedSize), static_cast<std::uint32_t>(entry.size),
                              headerOffset, false});
}

// The caller states the sizes and CRC up front; the body writes the already compressed bytes
// straight to the file through putChunk, and their count is checked against the header afterwards.
void ZipFileWriter::addPredeflated(std::string_view name, std::uint32_t crc, std::uint64_t compressedSize,
                                   std::uint64_t size, BodyFunction body, void* bodyObject) {
    assert(!inBody_ && "a body must not add another entry to its own writer");
    checkName(name);
    if (compressedSize >= sizeLimit || size >= sizeLimit) throw CorvalenError::tooLarge("A part is larger than 4 GB.");

    const std::uint64_t headerOffset = position_;
    putLocalHeader(name, ZipFormat::utf8Flag, ZipFormat::methodDeflate, crc, static_cast<std::uint32_t>(compressedSize),
                   static_cast<std::uint32_t>(size));
    const std::uint64_t dataStart = position_;
    ZipSink sink(&ZipFileWriter::putChunk, this);
    runBody(body, bodyObject, sink);
    // A header that states other sizes than the data would make the package unreadable.
    if (position_ - dataStart != compressedSize) throw CorvalenError::cannotWrite("compression failed");

    central_.push_back(CEntry{std::string(name), ZipFormat::methodDeflate, crc, static_cast<std::uint32_t>(compressedSize),
                              static_cast<std::uint32_t>(size), headerOffset, false});
}

// Adapts ZipSink's plain function pointer to this writer; the context is the writer itself.
void ZipFileWriter::putChunk(void* writer, const std::uint8_t* bytes, std::size_t count) {
    static_cast<ZipFileWriter*>(writer)->put(bytes, count);
}

} // namespace Corvalen
