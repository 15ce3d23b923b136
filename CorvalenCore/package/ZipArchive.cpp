// Looking entries up and reading their bytes: stored entries as they are, deflated ones through
// the raw DEFLATE decoder, each checked for its declared size and CRC-32.
#include "package/ZipArchive.h"
#include "package/ZipFormat.h"

#include "package/CRC32.h"
#include "platform/RawInflate.h"
#include "platform/UnicodeText.h"
#include "base/CorvalenError.h"

#include <algorithm>
#include <memory>
#include <new>

namespace Corvalen {

namespace {

// Stored entries are read 64 KiB at a time; deflated ones take one allocation holding a 64 KiB
// input area and a 256 KiB output area.
constexpr std::size_t inputBufferSize = 65'536;
constexpr std::size_t outputBufferSize = 262'144;

} // namespace

// The exact key is tried first, so if two names differ only in case, the exact one wins over the
// case-insensitive fallback.
const ZipArchive::Entry* ZipArchive::entry(std::string_view name) const {
    if (auto it = byName_.find(UnicodeText::textKey(name)); it != byName_.end()) return &entries_[it->second];
    if (auto it = byLowerName_.find(UnicodeText::caseInsensitiveKey(name)); it != byLowerName_.end())
        return &entries_[it->second];
    return nullptr;
}

std::vector<std::string> ZipArchive::entryNames() const {
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const Entry& e : entries_) names.push_back(e.name);
    return names;
}

bool ZipArchive::owns(const Entry& candidate) const {
    auto it = byName_.find(UnicodeText::textKey(candidate.name));
    // Comparing headerOffset rejects an entry that has the right name but is not the one indexed
    // under it.
    return it != byName_.end() && entries_[it->second].headerOffset == candidate.headerOffset;
}

std::string ZipArchive::data(std::string_view name, std::uint64_t limit) const {
    const Entry* e = entry(name);
    if (!e) throw CorvalenError::corrupt(label_, "part " + std::string(name) + " is missing");
    return entryData(*e, limit);
}

std::string ZipArchive::entryData(const Entry& e, std::uint64_t limit) const {
    std::string bytes;
    // Only reserves when the size is within the limit; otherwise readEntry throws before reading.
    if (e.size <= limit) bytes.reserve(static_cast<std::size_t>(std::min(limit, e.size)));
    readEntry(e, limit, [&bytes](Chunk chunk) {
        bytes.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    }, {});
    return bytes;
}

void ZipArchive::read(const Entry& e, std::uint64_t limit, Consumer consumer, CancelTest cancel) const {
    readEntry(e, limit, consumer, cancel);
}

void ZipArchive::verify(const Entry& e, std::uint64_t limit, CancelTest cancel) const {
    // Decodes fully and checks size and CRC, but discards the bytes.
    readEntry(e, limit, [](Chunk) {}, cancel);
}

// Order of checks: the size limit comes before any read, then the data range is bounds-checked
// with subtractions so no sum can overflow; compressedSize must fit between dataOffset and
// fileSize_.
void ZipArchive::readEntry(const Entry& e, std::uint64_t limit, Consumer consumer, CancelTest cancel) const {
    if (e.size > limit) throw CorvalenError::tooLarge(label_ + ": part " + e.name + " is too large.").naming(label_);
    // An entry that never passed the local-header check has dataOffset 0 and fails here.
    if (e.dataOffset < e.headerOffset || e.dataOffset - e.headerOffset < ZipFormat::localHeaderSize ||
        e.dataOffset > fileSize_ || fileSize_ - e.dataOffset < e.compressedSize)
        throw CorvalenError::corrupt(label_, "part " + e.name + " is truncated");

    const CRC32::Tables& tables = CRC32::tables();
    // The CRC register starts at all ones and is compared complemented once the data ends.
    std::uint32_t reg = 0xFFFFFFFF;
    std::uint64_t produced = 0;
    std::uint64_t remaining = e.compressedSize;
    std::uint64_t offset = e.dataOffset;
    auto take = [&](const std::uint8_t* bytes, std::size_t n) {
        produced += n;
        // Tested before the chunk reaches the consumer, so no byte beyond the declared size leaves.
        if (produced > e.size) throw CorvalenError::corrupt(label_, "part " + e.name + " is larger than it declares");
        const std::uint8_t* p = bytes;
        CRC32::updateRaw(tables, p, bytes + n, reg);
        consumer(Chunk(bytes, n));
    };
    auto stopIfCancelled = [&] {
        if (cancel && cancel()) throw CorvalenError::cancelled();
    };

    // Method 0 means the stored bytes are the data; every other method value is decoded as raw
    // DEFLATE.
    if (e.method == 0) {
        const auto input = std::make_unique_for_overwrite<std::uint8_t[]>(inputBufferSize);
        while (remaining > 0) {
            stopIfCancelled();
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, inputBufferSize));
            readExactly(input.get(), static_cast<std::int64_t>(n), offset);
            take(input.get(), n);
            remaining -= n;
            offset += n;
        }
    } else {
        std::unique_ptr<RawInflate> inflater;
        std::unique_ptr<std::uint8_t[]> buffers;
        // A failed allocation is reported as a corrupt-part error rather than bad_alloc.
        try {
            inflater = std::make_unique<RawInflate>();
            buffers = std::make_unique_for_overwrite<std::uint8_t[]>(inputBufferSize + outputBufferSize);
        } catch (const std::bad_alloc&) {
            throw CorvalenError::corrupt(label_, "the decompressor could not start");
        }
        std::uint8_t* const input = buffers.get();
        std::uint8_t* const output = input + inputBufferSize;
        const std::uint8_t* pending = input;
        std::size_t pendingCount = 0;
        for (;;) {
            stopIfCancelled();
            // New input is read only once the decoder has used up what is pending; process
            // advances pending and pendingCount, and out and space, as it works.
            if (remaining > 0 && pendingCount == 0) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, inputBufferSize));
                readExactly(input, static_cast<std::int64_t>(n), offset);
                remaining -= n;
                offset += n;
                pending = input;
                pendingCount = n;
            }
            const std::size_t inBefore = pendingCount;
            std::uint8_t* out = output;
            std::size_t space = outputBufferSize;
            // The last argument tells the decoder whether any compressed input is still to come.
            const RawInflate::Status status = inflater->process(pending, pendingCount, out, space, remaining == 0);
            const std::size_t got = outputBufferSize - space;
            if (got > 0) take(output, got);
            if (status == RawInflate::Status::end) break;
            if (status == RawInflate::Status::error) throw CorvalenError::corrupt(label_, "part " + e.name + " is damaged");
            // No output, no input left and not at the end of the stream means the compressed data
            // was cut short.
            if (got == 0 && pendingCount == 0 && remaining == 0)
                throw CorvalenError::corrupt(label_, "part " + e.name + " ends early");
            // A step that neither consumes nor produces would repeat forever.
            if (got == 0 && pendingCount == inBefore)
                throw CorvalenError::corrupt(label_, "part " + e.name + " is damaged");
        }
        // Compressed bytes after the end of the stream are ignored.
    }

    // An entry declaring 1000 bytes that inflates to 990 fails here; one producing more already
    // failed inside take.
    if (produced != e.size) throw CorvalenError::corrupt(label_, "part " + e.name + " is shorter than it declares");
    if (~reg != e.crc) throw CorvalenError::corrupt(label_, "part " + e.name + " failed its checksum");
}

const ZipArchive::Skipped* ZipArchive::setAside(std::string_view part) const {
    // A full exact pass runs before any case-folded pass, so an exact match later in the list
    // beats an earlier case-only match.
    const std::string exact = UnicodeText::textKey(part);
    for (const Skipped& s : skipped_)
        if (UnicodeText::textKey(s.name) == exact) return &s;
    const std::string folded = UnicodeText::caseInsensitiveKey(part);
    for (const Skipped& s : skipped_)
        if (UnicodeText::caseInsensitiveKey(s.name) == folded) return &s;
    return nullptr;
}

} // namespace Corvalen
