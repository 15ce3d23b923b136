#include "workbook/SSTBuilder.h"

#include "platform/UnicodeText.h"

#include <cstring>

namespace Corvalen {

namespace {

constexpr std::string_view mainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Each stored item: its length, its added position and the hash of its key, then its bytes.
constexpr std::size_t headerBytes = 16;
constexpr int offsetBits = 20; // a location is the chunk number above the offset in the chunk
static_assert(SSTBuilder::chunkBytes == std::size_t{1} << offsetBits);
constexpr int tagShift = 40; // a slot is the hash's top 24 bits above the location + 1
constexpr std::uint64_t locationMask = (std::uint64_t{1} << tagShift) - 1;
constexpr std::size_t firstChunkBytes = 4096;
constexpr std::size_t lag = 2; // staged texts between fetching a slot and fetching its item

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
constexpr std::uint64_t topBits = 0x8080808080808080ull;

// A multiply-mix hash over 8-byte words; `high` gathers the top bit of every byte, so that it
// is 0 exactly when the bytes are ASCII.
std::uint64_t hashBytes(std::string_view s, std::uint64_t& high) {
    const char* p = s.data();
    const std::size_t n = s.size();
    std::uint64_t h = k0 ^ n, bits = 0;
    std::size_t i = 0;
    for (; n - i > 16; i += 16) {
        const std::uint64_t a = load64(p + i), b = load64(p + i + 8);
        bits |= a | b;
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
    bits |= a | b;
    high = bits & topBits;
    return mix(mix(a ^ k1, b ^ h) ^ k2, n ^ k0);
}

// Item XML equality is canonical equivalence: the key is the NFC form (ASCII as it stands).
std::uint64_t keyHash(std::string_view item) {
    std::uint64_t high;
    const std::uint64_t h = hashBytes(item, high);
    if (high == 0 || UnicodeText::isTextKey(item)) return h;
    return hashBytes(UnicodeText::textKey(item), high);
}

bool isASCII(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string keyOf(std::string_view item) {
    return UnicodeText::isTextKey(item) ? std::string(item) : UnicodeText::textKey(item);
}

// Items of different bytes and equal hash tags: equal when their keys are.
[[gnu::noinline]] bool canonicallyEqual(std::string_view stored, std::string_view item) {
    if (isASCII(stored) && isASCII(item)) return false;
    return keyOf(stored) == keyOf(item);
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

std::string_view SSTBuilder::added(std::int64_t position) const {
    const char* p = itemAt(locations_[static_cast<std::size_t>(position)]);
    return std::string_view(p + headerBytes, load32(p));
}

std::size_t SSTBuilder::memoryBytes() const {
    return chunkMemory_ + locations_.capacity() * sizeof(std::uint64_t) + slots_.capacity() * sizeof(std::uint64_t);
}

std::optional<std::int64_t> SSTBuilder::find(std::string_view item, std::uint64_t hash) const {
    if (slots_.empty()) return std::nullopt;
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t tag = hash >> tagShift;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0) return std::nullopt;
        if (slot >> tagShift != tag) continue;
        const char* p = itemAt((slot & locationMask) - 1);
        const std::uint32_t length = load32(p);
        if ((length == item.size() && sameBytes(p + headerBytes, item.data(), length)) ||
            canonicallyEqual(std::string_view(p + headerBytes, length), item))
            return static_cast<std::int64_t>(base_->size()) + load32(p + 4);
    }
}

void SSTBuilder::grow() {
    const std::size_t size = slots_.empty() ? 1024 : slots_.size() * 2;
    std::vector<std::uint64_t> slots(size, 0);
    const std::size_t mask = size - 1;
    // In added order, so that the item headers are read front to back.
    for (const std::uint64_t location : locations_) {
        const std::uint64_t hash = load64(itemAt(location) + 8);
        std::size_t i = hash & mask;
        while (slots[i] != 0) i = (i + 1) & mask;
        slots[i] = (hash >> tagShift << tagShift) | (location + 1);
    }
    slots_ = std::move(slots);
}

std::int64_t SSTBuilder::insert(std::string_view item, std::uint64_t hash) {
    if ((locations_.size() + 1) * 2 > slots_.size()) grow();
    const std::size_t need = headerBytes + item.size();
    if (need > fillLeft_) {
        // Chunks double up to chunkBytes; an item longer than that has its chunk alone.
        const std::size_t size = std::max(std::min(chunkBytes, firstChunkBytes << std::min<std::size_t>(chunks_.size(), 8)), need);
        chunks_.emplace_back(new char[size]);
        chunkMemory_ += size;
        fill_ = chunks_.back().get();
        fillLeft_ = size;
        fillLocation_ = static_cast<std::uint64_t>(chunks_.size() - 1) << offsetBits;
    }
    const auto length = static_cast<std::uint32_t>(item.size());
    const auto position = static_cast<std::uint32_t>(locations_.size());
    std::memcpy(fill_, &length, 4);
    std::memcpy(fill_ + 4, &position, 4);
    std::memcpy(fill_ + 8, &hash, 8);
    std::memcpy(fill_ + headerBytes, item.data(), item.size());
    const std::uint64_t location = fillLocation_;
    locations_.push_back(location);
    fill_ += need;
    fillLeft_ -= need;
    fillLocation_ += need;

    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = (hash >> tagShift << tagShift) | (location + 1);
    return count() - 1;
}

std::optional<std::int64_t> SSTBuilder::intern(std::string_view item) {
    const std::uint64_t hash = keyHash(item);
    if (const std::optional<std::int64_t> found = find(item, hash)) {
        ++references_;
        return found;
    }
    if (addedCount() >= maxNew) return std::nullopt;
    ++references_;
    return insert(item, hash);
}

std::int64_t SSTBuilder::add(std::string_view item) {
    ++references_;
    const std::uint64_t hash = keyHash(item);
    if (const std::optional<std::int64_t> found = find(item, hash)) return *found;
    return insert(item, hash);
}

std::optional<std::int64_t> SSTBuilder::internText(std::string_view text) {
    scratch_.clear();
    SharedStrings::appendItemXML(scratch_, text);
    return intern(scratch_);
}

std::int64_t SSTBuilder::addText(std::string_view text) {
    scratch_.clear();
    SharedStrings::appendItemXML(scratch_, text);
    return add(scratch_);
}

void SSTBuilder::clearStaged() {
    stagedBytes_.clear();
    staged_.clear();
}

void SSTBuilder::stageText(std::string_view text) {
    const std::size_t begin = stagedBytes_.size();
    SharedStrings::appendItemXML(stagedBytes_, text);
    const std::uint64_t hash = keyHash(std::string_view(stagedBytes_).substr(begin));
    staged_.push_back({begin, stagedBytes_.size(), hash});
    if (slots_.empty()) return;
    __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    if (staged_.size() > lag) prefetchStagedItem(staged_.size() - 1 - lag);
}

void SSTBuilder::prefetchStagedItem(std::size_t stagedNumber) const {
    const std::uint64_t hash = staged_[stagedNumber].hash;
    const std::uint64_t slot = slots_[hash & (slots_.size() - 1)];
    if (slot != 0 && slot >> tagShift == hash >> tagShift) {
        const char* p = itemAt((slot & locationMask) - 1);
        __builtin_prefetch(p);
        __builtin_prefetch(p + 63); // a short item's end, when it crosses a line
    }
}

std::optional<std::int64_t> SSTBuilder::internStaged(std::size_t stagedNumber) {
    // Staging fetched each text's slot and the item of the text staged two before it.
    if (stagedNumber == 0 && !slots_.empty())
        for (std::size_t k = staged_.size() >= lag ? staged_.size() - lag : 0; k < staged_.size(); ++k)
            prefetchStagedItem(k);
    const Staged& s = staged_[stagedNumber];
    const std::string_view item = std::string_view(stagedBytes_).substr(s.begin, s.end - s.begin);
    if (const std::optional<std::int64_t> found = find(item, s.hash)) {
        ++references_;
        return found;
    }
    if (addedCount() >= maxNew) return std::nullopt;
    ++references_;
    return insert(item, s.hash);
}

void SSTBuilder::write(Sink sink) const {
    std::string buffer;
    buffer += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"";
    buffer += mainNamespace;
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
    for (std::int64_t p = 0; p < addedCount(); ++p) {
        buffer += added(p);
        flushIfFull();
    }
    buffer += "</sst>";
    sink(buffer);
}

} // namespace Corvalen
