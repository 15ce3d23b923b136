// ZipFileWriter: the central directory, the end records, finish and discard.
#include "package/ZipFileWriter.h"
#include "package/ZipFormat.h"

#include "package/ZipRecord.h"
#include "base/CorvalenError.h"

#include <cerrno>
#include <unistd.h>

namespace Corvalen {

namespace {

// Offsets up to this fit the 32-bit fields; 0xffffffff itself is the marker that sends a reader to
// zip64, so the plain range stops one below it, and counts likewise stop below 0xffff.
constexpr std::uint64_t maxPlainOffset = 0xfffffffe;
constexpr std::uint64_t maxPlainCount = 65'534;

} // namespace

void ZipFileWriter::putCentralHeader(const CEntry& entry) {
    // Only the offset decides here, because the add paths refuse sizes past 32 bits before they
    // record an entry.
    const bool zip64 = forceZip64_ || entry.offset > maxPlainOffset;
    const std::uint16_t version = zip64 ? 45 : 20;
    ZipRecord<46> header;
    header.u32(0x02014b50)
        .u16(version)
        .u16(version)
        .u16(entry.hasDescriptor ? ZipFormat::descriptorFlags : ZipFormat::utf8Flag)
        .u16(entry.method)
        .u16(dosTime_)
        .u16(dosDate_)
        .u32(entry.crc)
        .u32(entry.csize)
        .u32(entry.usize)
        .u16(static_cast<std::uint16_t>(entry.name.size()))
        .u16(zip64 ? 12 : 0)
        .u16(0)
        .u16(0)
        .u16(0)
        .u32(0)
        .u32(zip64 ? 0xffffffff : static_cast<std::uint32_t>(entry.offset));
    put(header.data(), header.size());
    put(entry.name.data(), entry.name.size());
    if (zip64) {
        ZipRecord<12> extra;
        // Tag 0x0001 plus an 8-byte offset makes 12 bytes, which matches the extra length written
        // above.
        extra.u16(0x0001).u16(8).u64(entry.offset);
        put(extra.data(), extra.size());
    }
}

void ZipFileWriter::putEnd(std::uint64_t directoryStart, std::uint64_t directorySize) {
    const std::uint64_t count = central_.size();
    const bool zip64 = forceZip64_ || count > maxPlainCount || directoryStart > maxPlainOffset ||
                       directorySize > maxPlainOffset;
    if (zip64) {
        // Taken before writing, so the locator points at the zip64 end record itself.
        const std::uint64_t recordOffset = position_;
        ZipRecord<76> records;
        records.u32(0x06064b50)
            .u64(44)
            .u16(45)
            .u16(45)
            .u32(0)
            .u32(0)
            .u64(count)
            .u64(count)
            .u64(directorySize)
            .u64(directoryStart);
        records.u32(0x07064b50).u32(0).u64(recordOffset).u32(1);
        put(records.data(), records.size());
    }
    ZipRecord<22> end;
    end.u32(0x06054b50)
        .u16(0)
        .u16(0)
        .u16(zip64 ? 0xffff : static_cast<std::uint16_t>(count))
        .u16(zip64 ? 0xffff : static_cast<std::uint16_t>(count))
        .u32(zip64 ? 0xffffffff : static_cast<std::uint32_t>(directorySize))
        .u32(zip64 ? 0xffffffff : static_cast<std::uint32_t>(directoryStart))
        .u16(0);
    put(end.data(), end.size());
}

void ZipFileWriter::finish() {
    // The directory's size is how far position_ grows: data ending at 1000 and three 60-byte
    // headers give start 1000 and size 180.
    const std::uint64_t directoryStart = position_;
    for (const CEntry& entry : central_) putCentralHeader(entry);
    putEnd(directoryStart, position_ - directoryStart);
    flushBuffer();

    // The file must be on the disk before the run commits it under its final name.
    if (::fsync(fd_) != 0) {
        const int error = errno;
        throw CorvalenError::cannotWrite(CorvalenError::reasonForErrno(error));
    }
    // Set before close, so that discard does not close the descriptor a second time after a failed
    // close.
    finished_ = true;
    if (::close(fd_) != 0) throw CorvalenError::cannotWrite(url_.path.filename().string());
}

// Runs on success or failure: it closes only a descriptor that finish has not closed, then removes
// the name; errors of both calls are ignored.
void ZipFileWriter::discard() noexcept {
    if (!finished_) {
        ::close(fd_);
        finished_ = true;
    }
    // unlink, never a recursive removal: a folder put at this path stays.
    ::unlinkat(url_.folder, url_.relative().c_str(), 0);
}

} // namespace Corvalen
