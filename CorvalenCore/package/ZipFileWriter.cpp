// ZipFileWriter: creation, the name check and the buffered output every record goes through.
#include "package/ZipFileWriter.h"

#include "package/ZipRecord.h"
#include "platform/FileIO.h"
#include "platform/RawDeflate.h"
#include "platform/UnicodeText.h"
#include "base/CorvalenError.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace Corvalen {

namespace {

constexpr std::size_t initialBuffer = 65'536;
constexpr std::size_t directRun = 524'288; // runs this long skip the buffer
constexpr std::size_t flushAt = 1'048'576;
constexpr std::size_t maxWritableNameBytes = 65'534;
constexpr std::size_t shownNameCharacters = 40;

} // namespace

ZipFileWriter::ZipFileWriter(FileCalls::FilePlace url, bool forceZip64,
                             std::optional<std::chrono::system_clock::time_point> moment, int deflateLevel)
    : url_(std::move(url)), forceZip64_(forceZip64),
      deflateLevel_(deflateLevel < 0 ? RawDeflate::defaultLevel : deflateLevel) {
    buf_.reserve(initialBuffer);
    // O_EXCL makes the open fail if the file already exists. The path is opened relative to the
    // folder's descriptor.
    fd_ = ::openat(url_.folder, url_.relative().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        const int error = errno;
        throw CorvalenError::cannotWrite("\"" + url_.path.parent_path().filename().string() +
                                         "\" refused a new file because " +
                                         CorvalenError::reasonForErrno(error));
    }

    // One stamp for the whole package, in the system's time zone.
    const std::time_t now = std::chrono::system_clock::to_time_t(moment.value_or(std::chrono::system_clock::now()));
    std::tm local{};
    // If local time cannot be computed, the earliest DOS stamp is used.
    if (::localtime_r(&now, &local) != nullptr) {
        std::tie(dosTime_, dosDate_) = dosTimeAndDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                                      local.tm_hour, local.tm_min, local.tm_sec);
    } else {
        std::tie(dosTime_, dosDate_) = dosTimeAndDate(1980, 1, 1, 0, 0, 0);
    }
}

ZipFileWriter::~ZipFileWriter() {
    // Releasing an unfinished writer only closes its file; removing it is discard's job.
    if (!finished_ && fd_ >= 0) ::close(fd_);
}

std::pair<std::uint16_t, std::uint16_t> ZipFileWriter::dosTimeAndDate(int year, int month, int day, int hour,
                                                                      int minute, int second) {
    // The date field holds years 1980 to 2107; later years are stamped as 2107.
    const int years = std::clamp(year - 1980, 0, 127);
    // Hours go in bits 11 and up, minutes in bits 5 to 10, and seconds in halves. For example,
    // 13:45:30 packs to 13*2048 + 45*32 + 15 = 28079.
    const auto time = static_cast<std::uint16_t>(hour * 2048 + minute * 32 + second / 2);
    const auto date = static_cast<std::uint16_t>(years * 512 + month * 32 + day);
    return {time, date};
}

void ZipFileWriter::checkName(std::string_view name) {
    bool refused = name.empty() || name.size() > maxWritableNameBytes || name.front() == '/' ||
                   name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos;
    // The loop runs while start <= size, so a trailing empty piece is checked too. Each piece
    // between slashes is compared with "..".
    for (std::size_t start = 0; !refused && start <= name.size();) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        refused = name.substr(start, end - start) == "..";
        start = end + 1;
    }
    std::string key;
    if (!refused) {
        key = UnicodeText::textKey(name);
        refused = names_.contains(key);
    }
    if (refused) {
        const std::string text = UnicodeText::repairUTF8(name);
        // The error shows at most 40 characters, cut at a grapheme boundary, of a repaired copy of
        // the name.
        const std::string_view shown(text.data(), UnicodeText::graphemePrefixBytes(text, shownNameCharacters));
        throw CorvalenError::cannotWrite("a part name was not valid (" + std::string(shown) + ")");
    }
    // The key is stored only after the name passes, so a refused name never blocks a later one.
    names_.insert(std::move(key));
}

void ZipFileWriter::put(const void* bytes, std::size_t count) {
    // After a failed write the file holds an unknown prefix of the bytes: refuse to go on.
    if (writeError_ != 0) throw CorvalenError::cannotWrite(CorvalenError::reasonForErrno(writeError_));
    // position_ counts bytes as soon as they are accepted, buffered or not, so it always gives the
    // file offset of the next byte.
    position_ += count;
    if (count < directRun) {
        const auto* p = static_cast<const std::uint8_t*>(bytes);
        buf_.insert(buf_.end(), p, p + count);
        if (buf_.size() >= flushAt) flushBuffer();
    } else {
        // The buffer is flushed before a long run is written directly, which keeps the bytes in
        // order in the file.
        flushBuffer();
        writeDirect(bytes, count);
    }
}

void ZipFileWriter::flushBuffer() {
    if (writeError_ != 0) throw CorvalenError::cannotWrite(CorvalenError::reasonForErrno(writeError_));
    if (buf_.empty()) return;
    writeDirect(buf_.data(), buf_.size());
    buf_.clear();
}

void ZipFileWriter::writeDirect(const void* bytes, std::size_t count) {
    if (const int error = FileIO::writeFully(fd_, bytes, count); error != 0) {
        // The error is kept, so every later put or flush refuses to go on.
        writeError_ = error;
        throw CorvalenError::cannotWrite(CorvalenError::reasonForErrno(error));
    }
}

void ZipFileWriter::putLocalHeader(std::string_view name, std::uint16_t flags, std::uint16_t method,
                                   std::uint32_t crc, std::uint32_t csize, std::uint32_t usize) {
    ZipRecord<30> header;
    // Version 4.5 is required when ZIP64 is forced and 2.0 otherwise. The final zero is the
    // extra-field length, since no extra field is written.
    header.u32(0x04034b50)
        .u16(forceZip64_ ? 45 : 20)
        .u16(flags)
        .u16(method)
        .u16(dosTime_)
        .u16(dosDate_)
        .u32(crc)
        .u32(csize)
        .u32(usize)
        .u16(static_cast<std::uint16_t>(name.size()))
        .u16(0);
    put(header.data(), header.size());
    put(name.data(), name.size());
}

} // namespace Corvalen
