#include "workbook/SSTBuilder.h"

#include "package/XMLNamespaces.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Corvalen {

namespace {

// Each stored item: its length, its added position and its hash, then its bytes.
constexpr std::size_t headerBytes = 16;
constexpr int offsetBits = 21; // a location is the chunk number above the offset in the chunk
static_assert(SSTBuilder::chunkBytes == std::size_t{1} << offsetBits);
constexpr std::uint64_t locationFlag = std::uint64_t{1} << 63; // short texts are ASCII: their top bit is 0
constexpr std::size_t firstChunkBytes = 4096;
// Expected items that take at least half a full chunk even at their smallest (header and an
// empty plain item): the doubling chunks below it would be faulted in page by page.
constexpr std::size_t fullChunkItems = SSTBuilder::chunkBytes / 2 / 32;
// Taken texts at the front of the staging area that are dropped at once.
constexpr std::size_t compactAfter = 1024;

constexpr std::int64_t notFound = -1;
constexpr std::size_t firstSlots = 1024; // a power of two

using SharedStrings::plainItemEnd;
using SharedStrings::plainItemStart;
constexpr std::size_t wrapBytes = plainItemStart.size() + plainItemEnd.size();

std::uint64_t load64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
std::uint32_t load32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

constexpr std::uint64_t k0 = 0xa0761d6478bd642full, k1 = 0xe7037ed1a0b428dbull, k2 = 0x8ebc6af09c88c6e3ull;

// A multiply-mix hash over 8-byte words.
std::uint64_t hashBytes(std::string_view s) {
    const char* p = s.data();
    const std::size_t n = s.size();
    std::uint64_t h = k0 ^ n;
    std::size_t i = 0;
    for (; n - i > 16; i += 16) {
        const std::uint64_t a = load64(p + i), b = load64(p + i + 8);
        h = mix(a ^ k1, b ^ h);
    }
    const std::size_t rest = n - i;
    std::uint64_t a = 0, b = 0;
    if (rest >= 8) {
        a = load64(p + i);
        b = load64(p + n - 8);
    } else if (rest >= 4) {
        a = load32(p + i);
        b = load32(p + n - 4);
    } else if (rest > 0) {
        a = std::uint64_t{static_cast<unsigned char>(p[i])} << 16 |
            std::uint64_t{static_cast<unsigned char>(p[i + rest / 2])} << 8 | static_cast<unsigned char>(p[n - 1]);
    }
    return mix(mix(a ^ k1, b ^ h) ^ k2, n ^ k0);
}

// The text inside "<si><t>" ... "</t></si>", or nothing when the item is not of that form.
std::optional<std::string_view> wrappedText(std::string_view item) {
    if (item.size() <= wrapBytes || !item.starts_with(plainItemStart) || !item.ends_with(plainItemEnd))
        return std::nullopt;
    return item.substr(plainItemStart.size(), item.size() - wrapBytes);
}

// An item hashes as its wrapped text when it has one, so that a plain text is hashed without its
// item being made.
std::uint64_t itemHash(std::string_view item) { return hashBytes(wrappedText(item).value_or(item)); }

// Up to 8 bytes of 0x01-0x7F as one word, zero-padded (so that its top bit is 0); else 0.
std::uint64_t shortKeyOfText(std::string_view text) {
    if (text.empty() || text.size() > 8) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0 || c >= 0x80) return 0;
        v |= std::uint64_t{c} << (8 * i);
    }
    return v;
}

std::uint64_t shortKeyOf(std::string_view item) {
    const std::optional<std::string_view> text = wrappedText(item);
    return text ? shortKeyOfText(*text) : 0;
}

// Equal bytes of equal lengths n, in words where the items are short.
bool sameBytes(const char* a, const char* b, std::size_t n) {
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (load64(a + i) != load64(b + i)) return false;
        return load64(a + n - 8) == load64(b + n - 8);
    }
    if (n >= 4) return load32(a) == load32(b) && load32(a + n - 4) == load32(b + n - 4);
    return std::memcmp(a, b, n) == 0;
}

} // namespace

SSTBuilder::SSTBuilder() : base_(std::make_shared<SharedStringList>()) {}

SSTBuilder::SSTBuilder(std::shared_ptr<const SharedStringList> base)
    : base_(base ? std::move(base) : std::make_shared<SharedStringList>()) {}

std::int64_t SSTBuilder::count() const { return static_cast<std::int64_t>(base_->size()) + addedCount(); }

const char* SSTBuilder::itemAt(std::uint64_t location) const {
    return chunks_[location >> offsetBits].get() + (location & (chunkBytes - 1));
}

// The location of the item added after the one at `location`.
std::uint64_t SSTBuilder::nextLocation(std::uint64_t location) const {
    const std::uint64_t next = location + headerBytes + load32(itemAt(location));
    const std::size_t chunk = location >> offsetBits;
    if ((next & (chunkBytes - 1)) < chunkUsed_[chunk] && next >> offsetBits == chunk) return next;
    return static_cast<std::uint64_t>(chunk + 1) << offsetBits;
}

std::string_view SSTBuilder::added(std::int64_t position) const {
    std::uint64_t location = marks_[static_cast<std::size_t>(position / markEvery)];
    for (std::int64_t k = position % markEvery; k > 0; --k) location = nextLocation(location);
    const char* p = itemAt(location);
    return std::string_view(p + headerBytes, load32(p));
}

std::size_t SSTBuilder::memoryBytes() const {
    return chunkMemory_ + marks_.capacity() * sizeof(std::uint64_t) + chunkUsed_.capacity() * sizeof(std::size_t) +
           slots_.capacity() * sizeof(Slot);
}

SSTBuilder::Query SSTBuilder::queryOf(std::string_view item) { return {item, {}, itemHash(item), shortKeyOf(item)}; }

// Items are one only when their bytes are: canonically equivalent texts (an Ohm sign and an
// Omega, a compatibility ideograph and its unified form) are different cell texts.
bool SSTBuilder::sameItem(const char* stored, const Query& query) const {
    const std::uint32_t length = load32(stored);
    const char* bytes = stored + headerBytes;
    if (query.plainText.data() == nullptr)
        return length == query.item.size() && sameBytes(bytes, query.item.data(), length);
    const std::string_view text = query.plainText;
    return length == text.size() + wrapBytes &&
           std::memcmp(bytes, plainItemStart.data(), plainItemStart.size()) == 0 &&
           sameBytes(bytes + plainItemStart.size(), text.data(), text.size()) &&
           std::memcmp(bytes + plainItemStart.size() + text.size(), plainItemEnd.data(), plainItemEnd.size()) == 0;
}

std::int64_t SSTBuilder::find(const Query& query) {
    if (slots_.empty()) return notFound;
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(query.hash >> 32);
    for (std::size_t i = query.hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.position == 0) return notFound;
        if (slot.ref & locationFlag) {
            if (slot.tag != tag || !sameItem(itemAt(slot.ref & ~locationFlag), query)) continue;
        } else if (slot.ref != query.shortKey) {
            continue;
        }
        return static_cast<std::int64_t>(base_->size()) + slot.position - 1;
    }
}

void SSTBuilder::grow() { rebuildIndex(slots_.empty() ? firstSlots : slots_.size() * 2); }

void SSTBuilder::reserve(std::size_t items) {
    // An item is added while the slots stay at least half empty; positions are 32-bit.
    items = std::min<std::size_t>(items, UINT32_MAX);
    if (items >= fullChunkItems) fullChunks_ = true;
    std::size_t size = std::max(slots_.size(), firstSlots);
    while (size / 2 < items) size *= 2;
    if (size > slots_.size()) rebuildIndex(size);
}

void SSTBuilder::rebuildIndex(std::size_t size) {
    std::vector<Slot, HugePages::Allocator<Slot>> slots(size, Slot{0, 0, 0});
    const std::size_t mask = size - 1;
    // In added order, so that the items are read front to back.
    std::uint64_t location = 0;
    for (std::int64_t p = 0; p < addedCount_; ++p) {
        if (p > 0) location = nextLocation(location);
        const char* item = itemAt(location);
        const std::uint64_t hash = load64(item + 8);
        const std::uint64_t shortKey = shortKeyOf(std::string_view(item + headerBytes, load32(item)));
        std::size_t i = hash & mask;
        while (slots[i].position != 0) i = (i + 1) & mask;
        slots[i] = {shortKey != 0 ? shortKey : locationFlag | location, static_cast<std::uint32_t>(p + 1),
                    static_cast<std::uint32_t>(hash >> 32)};
    }
    slots_ = std::move(slots);
}

std::int64_t SSTBuilder::insert(const Query& query) {
    std::string_view item = query.item;
    if (query.plainText.data() != nullptr) {
        scratch_.clear();
        SharedStrings::appendItemXML(scratch_, query.plainText);
        item = scratch_;
    }
    if ((static_cast<std::size_t>(addedCount_) + 1) * 2 > slots_.size()) grow();
    const std::size_t need = headerBytes + item.size();
    std::size_t chunk = chunks_.size() - 1;
    if (chunks_.empty() || need > chunks_[chunk].get_deleter().bytes - chunkUsed_[chunk]) {
        // Chunks double up to chunkBytes; an item longer than that has its chunk alone.
        const std::size_t doubled = fullChunks_ ? chunkBytes : firstChunkBytes << std::min<std::size_t>(chunks_.size(), 9);
        const std::size_t size = std::max(std::min(chunkBytes, doubled), need);
        chunks_.emplace_back(static_cast<char*>(HugePages::allocate(size)), ChunkRelease{size});
        chunkUsed_.push_back(0);
        chunkMemory_ += size;
        chunk = chunks_.size() - 1;
    }
    const std::uint64_t location = static_cast<std::uint64_t>(chunk) << offsetBits | chunkUsed_[chunk];
    char* fill = chunks_[chunk].get() + chunkUsed_[chunk];
    const auto length = static_cast<std::uint32_t>(item.size());
    const auto position = static_cast<std::uint32_t>(addedCount_);
    std::memcpy(fill, &length, 4);
    std::memcpy(fill + 4, &position, 4);
    std::memcpy(fill + 8, &query.hash, 8);
    std::memcpy(fill + headerBytes, item.data(), item.size());
    chunkUsed_[chunk] += need;
    if (addedCount_ % markEvery == 0) marks_.push_back(location);
    ++addedCount_;

    const std::uint64_t shortKey = query.shortKey;
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = query.hash & mask;
    while (slots_[i].position != 0) i = (i + 1) & mask;
    slots_[i] = {shortKey != 0 ? shortKey : locationFlag | location, position + 1,
                 static_cast<std::uint32_t>(query.hash >> 32)};
    return count() - 1;
}

std::optional<std::int64_t> SSTBuilder::intern(std::string_view item) {
    const Query query = queryOf(item);
    if (const std::int64_t found = find(query); found != notFound) {
        ++references_;
        return found;
    }
    if (addedCount() >= maxNew) return std::nullopt;
    ++references_;
    return insert(query);
}

std::int64_t SSTBuilder::add(std::string_view item) {
    ++references_;
    const Query query = queryOf(item);
    if (const std::int64_t found = find(query); found != notFound) return found;
    return insert(query);
}

std::optional<std::int64_t> SSTBuilder::internText(std::string_view text) {
    textItem_.clear();
    SharedStrings::appendItemXML(textItem_, text);
    return intern(textItem_);
}

std::int64_t SSTBuilder::addText(std::string_view text) {
    textItem_.clear();
    SharedStrings::appendItemXML(textItem_, text);
    return add(textItem_);
}

void SSTBuilder::clearStaged() {
    stagedBytes_.clear();
    stagedEnd_ = 0;
    stagedHead_ = fetched_ = 0;
}

void SSTBuilder::stageText(std::string_view text) {
    if (stagedHead_ >= compactAfter) {
        // Texts are staged a little ahead of being taken; drop the taken front now and then.
        if (stagedHead_ == stagedEnd_) {
            clearStaged();
        } else {
            const std::size_t bytes = staged_[stagedHead_].begin;
            stagedBytes_.erase(0, bytes);
            std::copy(staged_.begin() + static_cast<std::ptrdiff_t>(stagedHead_),
                      staged_.begin() + static_cast<std::ptrdiff_t>(stagedEnd_), staged_.begin());
            stagedEnd_ -= stagedHead_;
            for (std::size_t k = 0; k < stagedEnd_; ++k) {
                staged_[k].begin -= bytes;
                staged_[k].end -= bytes;
            }
            fetched_ -= std::min(fetched_, stagedHead_);
            stagedHead_ = 0;
        }
    }
    // The staging area only grows, so that adding an entry is a store.
    if (stagedEnd_ == staged_.size()) staged_.resize(std::max<std::size_t>(64, staged_.size() * 2));
    const std::size_t begin = stagedBytes_.size();
    if (SharedStrings::isPlainItemText(text)) {
        // A plain text: its item is the wrapper around it, which is never made for a lookup.
        staged_[stagedEnd_++] = {text.data(), text.size(), begin, begin, hashBytes(text), shortKeyOfText(text), true};
    } else {
        SharedStrings::appendItemXML(stagedBytes_, text);
        const Query query = queryOf(std::string_view(stagedBytes_).substr(begin));
        staged_[stagedEnd_++] = {text.data(), text.size(), begin, stagedBytes_.size(), query.hash,
                                 query.shortKey, false};
    }
}

void SSTBuilder::fetchStaged() {
    if (slots_.empty()) {
        fetched_ = stagedEnd_;
        return;
    }
    // All slots first, then the items they point to: the fetches of a batch go to memory side
    // by side, and only the first slot read waits for its line.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = fetched_; k < stagedEnd_; ++k) {
        const Slot* first = &slots_[staged_[k].hash & mask];
        __builtin_prefetch(first);
        __builtin_prefetch(first + 1); // the next probe, when it starts another line
    }
    for (std::size_t k = fetched_; k < stagedEnd_; ++k) {
        const Staged& s = staged_[k];
        const Slot& slot = slots_[s.hash & mask];
        if ((slot.ref & locationFlag) && slot.tag == static_cast<std::uint32_t>(s.hash >> 32)) {
            const char* p = itemAt(slot.ref & ~locationFlag);
            __builtin_prefetch(p);
            __builtin_prefetch(p + 63); // a short item's end, when it crosses a line
        }
    }
    fetched_ = stagedEnd_;
}

bool SSTBuilder::isOldestStaged(std::string_view text) const {
    return stagedHead_ < stagedEnd_ && staged_[stagedHead_].text == text.data() &&
           staged_[stagedHead_].textSize == text.size();
}

void SSTBuilder::popStaged() {
    if (++stagedHead_ == stagedEnd_) clearStaged();
}

void SSTBuilder::dropStaged(std::string_view text) {
    if (isOldestStaged(text)) popStaged();
}

std::int64_t SSTBuilder::internStagedIndex(std::string_view text) {
    if (!isOldestStaged(text)) return internText(text).value_or(notFound);
    if (fetched_ < stagedEnd_) fetchStaged();
    const Staged& s = staged_[stagedHead_];
    Query query{{}, {}, s.hash, s.shortKey};
    if (s.plain) query.plainText = text;
    else query.item = std::string_view(stagedBytes_).substr(s.begin, s.end - s.begin);
    std::int64_t index = find(query);
    if (index != notFound) {
        ++references_;
    } else if (addedCount() < maxNew) {
        ++references_;
        index = insert(query);
    }
    popStaged();
    return index;
}

void SSTBuilder::write(Sink sink) const {
    std::string buffer;
    buffer += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"";
    buffer += XML::mainNamespace;
    buffer += "\" count=\"";
    buffer += std::to_string(std::max(references_, count()));
    buffer += "\" uniqueCount=\"";
    buffer += std::to_string(count());
    buffer += "\">";
    sink(buffer);
    buffer.clear();
    const auto flushIfFull = [&] {
        if (buffer.size() > sliceBytes) {
            sink(buffer);
            buffer.clear();
        }
    };
    for (std::size_t i = 0; i < base_->size(); ++i) {
        const SharedStringRef item = (*base_)[i];
        if (item.rawStored) buffer += *item.rawStored;
        else SharedStrings::appendItemXML(buffer, item.plain);
        flushIfFull();
    }
    std::uint64_t location = 0;
    for (std::int64_t p = 0; p < addedCount_; ++p) {
        if (p > 0) location = nextLocation(location);
        const char* item = itemAt(location);
        buffer.append(item + headerBytes, load32(item));
        flushIfFull();
    }
    buffer += "</sst>";
    sink(buffer);
}

} // namespace Corvalen
