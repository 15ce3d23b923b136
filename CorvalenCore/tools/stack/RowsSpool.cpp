/*
 * Spools row bytes into a temporary file as a deflate-compressed stream, keeping the CRC-32 and
 * the size of the bytes fed in and the compressed size written. The file is created exclusively
 * with mode 0600 at construction. write may be called any number of times, then close ends the
 * stream and closes the descriptor. The destructor removes the file whether or not close ran.
 */
#include "tools/stack/RowsSpool.h"

#include "base/CorvalenError.h"
#include "package/CRC32.h"
#include "platform/DeflatedRun.h"
#include "platform/FileCalls.h"

#include <cerrno>
#include <unistd.h>

namespace Corvalen {

namespace {

constexpr std::size_t areaBytes = 262'144;

} // namespace

RowsSpool::RowsSpool(FileCalls::FilePlace path, const std::filesystem::path& folder)
    : path_(std::move(path)), area_(std::make_unique<std::uint8_t[]>(areaBytes)) {
    if (FileCalls::createExclusive(path_, 0600, fd_) != 0)
        throw CorvalenError::cannotWrite("\"" + FileIO::displayName(folder) + "\" refused a temporary file");
}

RowsSpool::~RowsSpool() {
    fd_.reset();
    FileCalls::removeFile(path_);
}

void RowsSpool::write(std::string_view bytes) {
    crc_ = CRC32::update(crc_, bytes.data(), bytes.size());
    size_ += bytes.size();
    // Each call deflates through the 262,144-byte area and writes every filled piece to the file
    // through put.
    deflateRun(deflate_, bytes, DeflateEnding::open, area_.get(), areaBytes,
               [this](const std::uint8_t* out, std::size_t count) { put(out, count); });
}

void RowsSpool::close() {
    deflateRun(deflate_, {}, DeflateEnding::aligned, area_.get(), areaBytes,
               [this](const std::uint8_t* out, std::size_t count) { put(out, count); });
    // Releasing fd_ before closing leaves the destructor nothing to close again; a failed close
    // throws.
    if (::close(fd_.release()) != 0) throw CorvalenError::cannotWrite(CorvalenError::reasonForErrno(errno));
}

void RowsSpool::put(const std::uint8_t* bytes, std::size_t count) {
    if (const int error = FileIO::writeFully(fd_.get(), bytes, count))
        throw CorvalenError::cannotWrite(CorvalenError::reasonForErrno(error));
    compressedSize_ += count;
}

} // namespace Corvalen
