/*
 * Writes the deflated sheet entries of many outputs with one shared encoder and a single 256 KiB
 * work area. A DeflatedEntry begins its zip entry on construction. As bytes arrive it keeps the
 * CRC-32 and uncompressed size and passes each piece to RunDeflater. RunDeflater resets the
 * encoder and deflates the piece as a standalone byte-aligned run straight into that entry. finish
 * writes an empty last block, then closes the entry with the CRC and size.
 */
#include "tools/splitrows/DeflatedRuns.h"

#include "base/CorvalenError.h"
#include "package/CRC32.h"
#include "package/ZipFileWriter.h"
#include "platform/DeflatedRun.h"
#include "platform/RawDeflate.h"

#include <new>
#include <span>

namespace Corvalen {

namespace {

// 262,144 bytes (256 KiB) of scratch space, reused for every run of every output.
constexpr std::size_t areaSize = 262'144;

auto writeInto(ZipFileWriter& zip) {
    return [&zip](const std::uint8_t* bytes, std::size_t count) {
        zip.writeDeflated(std::span<const std::uint8_t>(bytes, count));
    };
}

} // namespace

RunDeflater::RunDeflater() {
    // An allocation failure becomes cannotWrite, matching the errors the writes themselves throw.
    try {
        encoder_ = std::make_unique<RawDeflate>();
        area_ = std::make_unique<std::uint8_t[]>(areaSize);
    } catch (const std::bad_alloc&) {
        throw CorvalenError::cannotWrite("compression could not start");
    }
}

RunDeflater::~RunDeflater() = default;

void RunDeflater::run(std::string_view bytes, ZipFileWriter& zip) {
    // The reset matters because runs of different outputs interleave on the one encoder; no
    // history may carry from one output's run into another's.
    encoder_->reset();
    deflateRun(*encoder_, bytes, DeflateEnding::aligned, area_.get(), areaSize, writeInto(zip));
}

void RunDeflater::end(ZipFileWriter& zip) {
    encoder_->reset();
    // An empty input with the last ending closes the stream of aligned runs already written to
    // this entry.
    deflateRun(*encoder_, {}, DeflateEnding::last, area_.get(), areaSize, writeInto(zip));
}

DeflatedEntry::DeflatedEntry(ZipFileWriter& zip, std::string_view name, RunDeflater& deflater)
    : zip_(zip), deflater_(deflater) {
    zip_.beginDeflated(name);
}

void DeflatedEntry::write(std::string_view bytes) {
    // An empty piece changes neither the CRC nor the size, so no run is written for it.
    if (bytes.empty()) return;
    // The CRC and size cover the uncompressed bytes; endDeflated needs both when the entry closes.
    crc_ = CRC32::update(crc_, bytes.data(), bytes.size());
    size_ += bytes.size();
    deflater_.run(bytes, zip_);
}

void DeflatedEntry::finish() {
    deflater_.end(zip_);
    zip_.endDeflated(crc_, size_);
}

} // namespace Corvalen
