#include "workbook/SSTBuilder.h"

#include "platform/UnicodeText.h"

#include <functional>

namespace Corvalen {

namespace {

constexpr std::string_view mainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

bool isASCII(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Item XML equality is canonical equivalence: the key is the NFC form (ASCII as it stands).
struct Key {
    std::string owned;
    std::string_view view;

    explicit Key(std::string_view item) {
        if (UnicodeText::isTextKey(item)) {
            view = item;
        } else {
            owned = UnicodeText::textKey(item);
            view = owned;
        }
    }
    std::uint32_t hash() const {
        const std::uint64_t h = std::hash<std::string_view>{}(view);
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }
};

} // namespace

SSTBuilder::SSTBuilder() : base_(std::make_shared<SharedStringList>()) {}

SSTBuilder::SSTBuilder(std::shared_ptr<const SharedStringList> base)
    : base_(base ? std::move(base) : std::make_shared<SharedStringList>()) {}

std::int64_t SSTBuilder::count() const { return static_cast<std::int64_t>(base_->size()) + addedCount(); }

std::string_view SSTBuilder::added(std::int64_t position) const {
    const auto p = static_cast<std::size_t>(position);
    const std::size_t begin = p == 0 ? 0 : addedEnds_[p - 1];
    return std::string_view(addedBytes_).substr(begin, addedEnds_[p] - begin);
}

std::size_t SSTBuilder::memoryBytes() const {
    return addedBytes_.capacity() + addedEnds_.capacity() * sizeof(std::uint64_t) +
           slots_.capacity() * sizeof(std::uint64_t);
}

std::optional<std::int64_t> SSTBuilder::find(std::string_view item, std::uint32_t hash) const {
    if (slots_.empty()) return std::nullopt;
    const std::size_t mask = slots_.size() - 1;
    std::optional<Key> key; // made only when bytes differ
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0) return std::nullopt;
        if (static_cast<std::uint32_t>(slot >> 32) != hash) continue;
        const auto position = static_cast<std::int64_t>(slot & 0xFFFFFFFF) - 1;
        const std::string_view stored = added(position);
        if (stored == item) return static_cast<std::int64_t>(base_->size()) + position;
        if (isASCII(stored) && isASCII(item)) continue;
        if (!key) key.emplace(item);
        if (Key(stored).view == key->view) return static_cast<std::int64_t>(base_->size()) + position;
    }
}

void SSTBuilder::grow() {
    const std::size_t size = slots_.empty() ? 1024 : slots_.size() * 2;
    std::vector<std::uint64_t> slots(size, 0);
    const std::size_t mask = size - 1;
    for (const std::uint64_t slot : slots_) {
        if (slot == 0) continue;
        std::size_t i = static_cast<std::uint32_t>(slot >> 32) & mask;
        while (slots[i] != 0) i = (i + 1) & mask;
        slots[i] = slot;
    }
    slots_ = std::move(slots);
}

std::int64_t SSTBuilder::insert(std::string_view item, std::uint32_t hash) {
    if ((addedEnds_.size() + 1) * 2 > slots_.size()) grow();
    addedBytes_.append(item);
    addedEnds_.push_back(addedBytes_.size());
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = (std::uint64_t{hash} << 32) | addedEnds_.size();
    return count() - 1;
}

std::optional<std::int64_t> SSTBuilder::intern(std::string_view item) {
    const std::uint32_t hash = Key(item).hash();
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
    const std::uint32_t hash = Key(item).hash();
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
    const std::uint32_t hash = Key(std::string_view(stagedBytes_).substr(begin)).hash();
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    staged_.push_back({begin, stagedBytes_.size(), hash});
}

std::optional<std::int64_t> SSTBuilder::internStaged(std::size_t stagedNumber) {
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
