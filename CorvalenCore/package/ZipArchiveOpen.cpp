// Opening a ZIP archive: the end records, the central directory and the checks of every entry.
#include "package/ZipArchive.h"
#include "package/ZipFormat.h"

#include "platform/UnicodeText.h"
#include "base/CorvalenError.h"
#include "base/CorvalenLimits.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace Corvalen {

namespace {

constexpr std::uint64_t endRecordSize = 22;
constexpr std::uint64_t zip64LocatorSize = 20;
constexpr std::uint64_t zip64RecordSize = 56;
constexpr std::uint64_t centralHeaderSize = 46;
// The longest comment, the end record, the ZIP64 locator and the ZIP64 record.
constexpr std::uint64_t maxTailSize = 65'535 + endRecordSize + zip64LocatorSize + zip64RecordSize;
constexpr std::uint64_t maxReadableNameBytes = 1'024;
constexpr std::uint64_t ratioTestFloor = 1'048'576; // smaller entries cannot make a bomb worth refusing

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::uint64_t le64(const std::uint8_t* p) { return std::uint64_t{le32(p)} | std::uint64_t{le32(p + 4)} << 32; }

bool hasSignature(const std::uint8_t* p, std::uint8_t a, std::uint8_t b) {
    return p[0] == 'P' && p[1] == 'K' && p[2] == a && p[3] == b;
}

CorvalenError directoryDamaged(const std::string& label) {
    return CorvalenError::corrupt(label, "the archive directory is damaged");
}

} // namespace

// The label is built before the file is opened, so that every error raised below, including a
// failed open, can name the file.
ZipArchive::ZipArchive(const std::filesystem::path& url) : url_(url), label_(FileIO::displayName(url)) {
    // Non-blocking, so that a FIFO or device is refused before anything can wait on it.
    int fd;
    // The open is retried while a signal interrupts it. A missing file gets the plain cannotOpen
    // error; any other errno is passed on as the reason.
    do {
        fd = ::open(url.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) throw CorvalenError::cannotOpen(label_);
        throw CorvalenError::cannotOpen(label_, CorvalenError::reasonForErrno(error));
    }
    fd_ = FileIO::UniqueFd(fd);
    struct stat st {};
    // Only regular files go on, because everything after this point relies on positioned reads
    // within a fixed, known size.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw CorvalenError::cannotOpen(label_, "it is not a regular file");
    // No file is ever a cloud placeholder here, so there is no dataless test.
    fileSize_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    readDirectory(); // on a throw, fd_ closes as the half-built archive unwinds
}

void ZipArchive::readExactly(void* buffer, std::int64_t count, std::uint64_t offset) const {
    // Ranges are checked against fileSize_ before reading, so a record pointing past the end
    // throws "truncated" instead of reading stray bytes. The check is written as a subtraction so
    // that offset + count cannot overflow, and a negative count is refused outright.
    if (count < 0 || offset > fileSize_ || fileSize_ - offset < static_cast<std::uint64_t>(count))
        throw CorvalenError::corrupt(label_, "the archive is truncated");
    auto* p = static_cast<std::uint8_t*>(buffer);
    auto left = static_cast<std::uint64_t>(count);
    // pread may return fewer bytes than asked, so the loop advances the buffer and the offset
    // until everything has been read. A zero return means the file ended earlier than its size
    // said.
    while (left > 0) {
        const ssize_t n = ::pread(fd_.get(), p, left, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw CorvalenError::corrupt(label_, "the archive could not be read");
        }
        if (n == 0) throw CorvalenError::corrupt(label_, "the archive is truncated");
        p += n;
        offset += static_cast<std::uint64_t>(n);
        left -= static_cast<std::uint64_t>(n);
    }
}

std::string ZipArchive::decodeName(std::string_view bytes) {
    // Valid UTF-8 is kept byte for byte. Any other name is taken as ISO 8859-1 and each high byte
    // is widened to two UTF-8 bytes, which is why the reserve is double the input size.
    if (UnicodeText::isValidUTF8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char c : bytes) {
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else {
            // For example, byte 0xE9 becomes 0xC3 (0xC0 | 0xE9 >> 6) followed by 0xA9 (0x80 | 0xE9
            // & 0x3F).
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

std::optional<std::string> ZipArchive::nameProblem(std::string_view name) {
    if (name.empty()) return "empty name";
    if (name.front() == '/' || name.front() == '\\') return "absolute path";
    if (name.find('\\') != std::string_view::npos) return "name with a backslash";
    // The name is split at each '/' and only a piece that is exactly ".." is refused. So "a/../b"
    // and ".." fail, while "a..b" passes. When there is no further slash, substr with npos takes
    // the rest of the name.
    for (std::size_t start = 0;;) {
        const std::size_t slash = name.find('/', start);
        const std::string_view piece = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (piece == "..") return "path that leaves the archive (..)";
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    // The length test comes last, so a long name that also climbs out with ".." reports the ".."
    // reason.
    if (name.size() > maxReadableNameBytes) return "name too long";
    return std::nullopt;
}

void ZipArchive::readDirectory() {
    if (fileSize_ < endRecordSize) throw CorvalenError::notAWorkbook(label_);

    // The tail covers the longest possible comment plus the end and ZIP64 records, so one read
    // finds them all. A short file is read whole.
    const std::uint64_t tailSize = std::min(fileSize_, maxTailSize);
    std::vector<std::uint8_t> tail(tailSize);
    readExactly(tail.data(), static_cast<std::int64_t>(tailSize), fileSize_ - tailSize);

    // The end record is the last one whose comment reaches exactly to the end of the file.
    std::optional<std::uint64_t> found;
    // The search counts down from the last position where a full end record fits. For example,
    // with a tail of 100 bytes it starts at 78, and a record there with a zero-length comment
    // matches because 78 + 22 + 0 = 100. Requiring the comment to end exactly at the file's end
    // keeps bytes inside a comment from being taken for the record.
    for (std::uint64_t p = tailSize - endRecordSize + 1; p-- > 0;) {
        const std::uint8_t* r = tail.data() + p;
        if (hasSignature(r, 5, 6) && p + endRecordSize + le16(r + 20) == tailSize) {
            found = p;
            break;
        }
    }
    if (!found) throw CorvalenError::notAWorkbook(label_);
    const std::uint64_t p = *found;
    const std::uint8_t* end = tail.data() + p;
    std::uint64_t count = le16(end + 10);
    std::uint64_t directorySize = le32(end + 12);
    std::uint64_t directoryOffset = le32(end + 16);

    // ZIP64 values are used only when some field holds its all-ones marker and a locator sits
    // directly before the end record. Bytes 8 to 15 of the locator give the absolute offset of the
    // ZIP64 record.
    if ((count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) &&
        p >= zip64LocatorSize && hasSignature(end - zip64LocatorSize, 6, 7)) {
        std::uint8_t record[zip64RecordSize];
        readExactly(record, zip64RecordSize, le64(end - zip64LocatorSize + 8));
        if (!hasSignature(record, 6, 6)) throw CorvalenError::corrupt(label_, "damaged ZIP64 end record");
        count = le64(record + 32);
        directorySize = le64(record + 40);
        directoryOffset = le64(record + 48);
    }

    // Both limits are checked before the directory buffer is allocated, so a forged count or size
    // cannot force a huge allocation.
    if (count > static_cast<std::uint64_t>(CorvalenLimits::maxZipEntries))
        throw CorvalenError::tooLarge(label_ + " lists too many parts (" + std::to_string(count) + ").").naming(label_);
    if (directorySize > static_cast<std::uint64_t>(CorvalenLimits::maxCentralDirectoryBytes) ||
        directoryOffset > fileSize_ || fileSize_ - directoryOffset < directorySize)
        throw directoryDamaged(label_);

    std::vector<std::uint8_t> directory(directorySize);
    readExactly(directory.data(), static_cast<std::int64_t>(directorySize), directoryOffset);

    std::unordered_set<std::string> claimed; // canonical keys of names that reached the duplicate test
    std::uint64_t total = 0;
    std::uint64_t at = 0;
    for (std::uint64_t index = 0; index < count; ++index) {
        // The fixed 46-byte part is bounds-checked first, and then the full record including its
        // three variable lengths. Only after both checks is `at` advanced. For example, a 10-byte
        // name with no extra field and no comment gives a 56-byte record.
        if (directorySize - at < centralHeaderSize) throw directoryDamaged(label_);
        const std::uint8_t* h = directory.data() + at;
        if (!hasSignature(h, 1, 2)) throw directoryDamaged(label_);
        const std::uint64_t nameLength = le16(h + 28);
        const std::uint64_t extraLength = le16(h + 30);
        const std::uint64_t commentLength = le16(h + 32);
        const std::uint64_t recordSize = centralHeaderSize + nameLength + extraLength + commentLength;
        if (directorySize - at < recordSize) throw directoryDamaged(label_);
        at += recordSize;

        const std::uint8_t hostSystem = h[5];
        const std::uint16_t flags = le16(h + 8);
        const std::uint32_t externalAttributes = le32(h + 38);
        Entry e;
        e.method = le16(h + 10);
        e.crc = le32(h + 16);
        e.compressedSize = le32(h + 20);
        e.size = le32(h + 24);
        e.headerOffset = le32(h + 42);
        e.nameLength = static_cast<std::int64_t>(nameLength);

        const std::uint8_t* extra = h + centralHeaderSize + nameLength;
        // The extra-field walk stops at any field whose stated length runs past the extra area.
        // This keeps x at or below extraLength, so the unsigned subtraction in the loop test
        // cannot wrap.
        for (std::uint64_t x = 0; extraLength - x >= 4;) {
            const std::uint16_t tag = le16(extra + x);
            const std::uint64_t length = le16(extra + x + 2);
            if (extraLength - x - 4 < length) break;
            if (tag == 0x0001) {
                const std::uint8_t* field = extra + x + 4;
                std::uint64_t cursor = 0;
                // The ZIP64 field stores only the values that were all-ones, in the order size,
                // compressed size, header offset. For example, if only size and offset are marked,
                // its first 8 bytes give the size and the next 8 give the offset.
                for (std::uint64_t* value : {&e.size, &e.compressedSize, &e.headerOffset}) {
                    if (*value == 0xFFFFFFFF && length - cursor >= 8) {
                        *value = le64(field + cursor);
                        cursor += 8;
                    }
                }
            }
            x += 4 + length;
        }

        const std::string_view rawName(reinterpret_cast<const char*>(h + centralHeaderSize), nameLength);
        // A name containing NUL bytes is recorded with those bytes removed, so the reason can
        // still show something readable.
        if (rawName.find('\0') != std::string_view::npos) {
            std::string visible;
            std::remove_copy(rawName.begin(), rawName.end(), std::back_inserter(visible), '\0');
            skipped_.push_back({UnicodeText::repairUTF8(visible), "name with a NUL character"});
            continue;
        }
        e.name = decodeName(rawName);
        // Folders are dropped without any entry in skipped_.
        if (e.name.ends_with('/')) continue; // a folder: nothing to read or copy

        // General-purpose flag bit 0 marks encryption.
        if (flags & 1) {
            skipped_.push_back({e.name, "encrypted entry"});
            continue;
        }
        // Host 3 is Unix, and the file type in the top bits of the external attributes marks a
        // symbolic link.
        if (hostSystem == 3 && (externalAttributes & 0xF0000000u) == 0xA0000000u) {
            skipped_.push_back({e.name, "symbolic link"});
            continue;
        }
        if (auto problem = nameProblem(e.name)) {
            skipped_.push_back({e.name, std::move(*problem)});
            continue;
        }
        if (e.headerOffset >= fileSize_) {
            skipped_.push_back({e.name, "damaged entry"});
            continue;
        }
        // The duplicate test comes after every refusal, so a refused name never claims a key.
        // Names are compared by their canonical text key, not by raw bytes. Raw-only entries still
        // claim their names here.
        if (!claimed.insert(UnicodeText::textKey(e.name)).second) {
            skipped_.push_back({e.name, "duplicate name"});
            continue;
        }
        // Copyable as stored, but never decompressed by this reader.
        const char* rawOnlyReason = nullptr;
        // Raw-only entries appear both in skipped_, with their reason, and in rawOnly_, so that
        // they can still be copied unchanged.
        if (e.method != 0 && e.method != 8) {
            rawOnlyReason = "unsupported compression";
        } else if (e.size > static_cast<std::uint64_t>(CorvalenLimits::maxPartBytes)) {
            rawOnlyReason = "larger than the limit";
        } else if (e.size > ratioTestFloor &&
                   (e.compressedSize < 2 ||
                    e.size / e.compressedSize > static_cast<std::uint64_t>(CorvalenLimits::maxCompressionRatio))) {
            // The ratio test applies only above 1 MiB. A compressed size below 2 is refused before
            // the division, which also rules out dividing by zero.
            rawOnlyReason = "implausible compression ratio";
        }
        if (rawOnlyReason) {
            skipped_.push_back({e.name, rawOnlyReason});
            rawOnly_.push_back(std::move(e));
            continue;
        }
        total += e.size; // sizes are at most 2 GiB and entries at most 20,000: no overflow
        // Only usable entries count toward the total.
        if (total > static_cast<std::uint64_t>(CorvalenLimits::maxTotalBytes))
            throw CorvalenError::tooLarge(label_ + " would expand to more than 8 GB.").naming(label_);
        entries_.push_back(std::move(e));
    }

    // Local headers: a rejected entry leaves its list and is recorded once more.
    const std::string headerReason = "its local header does not match the archive directory";
    // Both lists are checked before anything is erased, and the reasons are recorded while the
    // indices still point at the right entries. Rejected indices come back in ascending order, so
    // erasing from the back leaves the remaining indices valid.
    const std::vector<std::size_t> rejectedUsable = checkLocalHeaders(entries_);
    const std::vector<std::size_t> rejectedRaw = checkLocalHeaders(rawOnly_);
    for (std::size_t i : rejectedUsable) skipped_.push_back({entries_[i].name, headerReason});
    for (std::size_t i : rejectedRaw) skipped_.push_back({rawOnly_[i].name, headerReason});
    auto dropIndices = [](std::vector<Entry>& list, const std::vector<std::size_t>& sortedIndices) {
        for (auto it = sortedIndices.rbegin(); it != sortedIndices.rend(); ++it)
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(*it));
    };
    dropIndices(entries_, rejectedUsable);
    dropIndices(rawOnly_, rejectedRaw);

    // Overlaps: an entry whose local header lies inside the data of an earlier one is a trick
    // (one stored stream read many times), so both go. Names are unique by now.
    struct Span {
        std::uint64_t start;
        std::uint64_t end;
        bool raw;
        std::size_t index;
    };
    std::vector<Span> spans;
    spans.reserve(entries_.size() + rawOnly_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
        spans.push_back({entries_[i].headerOffset, entries_[i].dataOffset + entries_[i].compressedSize, false, i});
    for (std::size_t i = 0; i < rawOnly_.size(); ++i)
        spans.push_back({rawOnly_[i].headerOffset, rawOnly_[i].dataOffset + rawOnly_[i].compressedSize, true, i});
    // The sweep keeps track of the farthest end seen and which span reached it. Any span starting
    // before that end overlaps it, and both are marked. For example, with A = [100, 500) and B =
    // [300, 400), B starts at 300, which is before 500, so A and B both go. A later C starting at
    // 450 also marks A. The holder pointer stays valid because spans no longer grows.
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    std::vector<bool> markedUsable(entries_.size()), markedRaw(rawOnly_.size());
    auto mark = [&](const Span& s) { (s.raw ? markedRaw : markedUsable)[s.index] = true; };
    std::uint64_t runningEnd = 0;
    const Span* holder = nullptr;
    for (const Span& s : spans) {
        if (s.start < runningEnd) {
            mark(s);
            mark(*holder);
        }
        if (s.end > runningEnd) {
            runningEnd = s.end;
            holder = &s;
        }
    }
    // The list is compacted in place, keeping the order of the entries that remain.
    auto dropMarked = [this](std::vector<Entry>& list, const std::vector<bool>& marked) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (marked[i]) {
                skipped_.push_back({list[i].name, "its data overlaps another entry"});
            } else {
                if (kept != i) list[kept] = std::move(list[i]);
                ++kept;
            }
        }
        list.resize(kept);
    };
    dropMarked(entries_, markedUsable);
    dropMarked(rawOnly_, markedRaw);

    std::unordered_map<std::string, std::size_t> lowerCounts;
    std::vector<std::string> lowerKeys;
    lowerKeys.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // Names are unique by canonical key at this point, so every emplace inserts.
        byName_.emplace(UnicodeText::textKey(entries_[i].name), i);
        lowerKeys.push_back(UnicodeText::caseInsensitiveKey(entries_[i].name));
        ++lowerCounts[lowerKeys.back()];
    }
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (lowerCounts[lowerKeys[i]] == 1) byLowerName_.emplace(std::move(lowerKeys[i]), i);
}

std::vector<std::size_t> ZipArchive::checkLocalHeaders(std::vector<Entry>& list) const {
    std::vector<std::size_t> rejected;
    std::vector<std::uint8_t> header;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Entry& e = list[i];
        bool ok = false;
        try {
            // The buffer holds the fixed local header plus the name. Its name length must equal
            // the directory's, while the local extra length at byte 28 may differ and only moves
            // dataOffset.
            header.resize(ZipFormat::localHeaderSize + static_cast<std::uint64_t>(e.nameLength));
            readExactly(header.data(), ZipFormat::localHeaderSize, e.headerOffset);
            if (hasSignature(header.data(), 3, 4) && le16(header.data() + 26) == e.nameLength) {
                readExactly(header.data() + ZipFormat::localHeaderSize, e.nameLength, e.headerOffset + ZipFormat::localHeaderSize);
                const std::string_view localName(reinterpret_cast<const char*>(header.data() + ZipFormat::localHeaderSize),
                                                 static_cast<std::size_t>(e.nameLength));
                const std::string decoded = decodeName(localName);
                // headerOffset < fileSize, so these sums stay far below 2^64.
                const std::uint64_t dataOffset = e.headerOffset + ZipFormat::localHeaderSize +
                                                 static_cast<std::uint64_t>(e.nameLength) +
                                                 le16(header.data() + 28);
                // The names may match byte for byte after decoding, or by canonical key. The data
                // must also fit inside the file.
                ok = (decoded == e.name || UnicodeText::textKey(decoded) == UnicodeText::textKey(e.name)) &&
                     dataOffset <= fileSize_ && fileSize_ - dataOffset >= e.compressedSize;
                if (ok) e.dataOffset = dataOffset;
            }
        } catch (const CorvalenError&) {
            ok = false; // an unreadable local header only rejects its entry
        }
        if (!ok) rejected.push_back(i);
    }
    return rejected;
}

} // namespace Corvalen
