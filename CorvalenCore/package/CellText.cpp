/*
 * Stores an optional text in a tag byte plus 18 data bytes: the tag says none, inline with a
 * length, or a heap block whose pointer sits in the data bytes, with or without a text. Copies get
 * their own storage, while moves hand over the bytes and clear the source. Once a text holds a
 * block it keeps it through reset and shorter texts, until release frees it.
 */
#include "package/CellText.h"

#include <cstring>
#include <functional>
#include <new>

namespace Corvalen {

// The data bytes have alignment 1, so the pointer is copied out rather than read in place.
CellText::Block* CellText::block() const noexcept {
    Block* b;
    std::memcpy(&b, data_, sizeof b);
    return b;
}

void CellText::setBlock(Block* b) noexcept { std::memcpy(data_, &b, sizeof b); }

void CellText::release() noexcept {
    if (tag_ == heapPresent || tag_ == heapAbsent) ::operator delete(block());
    tag_ = none;
}

CellText::CellText(const CellText& other) {
    tag_ = none;
    if (other.has_value()) assign(other.view());
}

CellText::CellText(CellText&& other) noexcept {
    tag_ = other.tag_;
    std::memcpy(data_, other.data_, sizeof data_);
    // Setting none stops the moved-from destructor from freeing the block that is now owned here.
    other.tag_ = none;
}

CellText& CellText::assignFrom(const CellText& other) {
    if (this == &other) return *this;
    if (other.has_value()) assign(other.view());
    else reset();
    return *this;
}

CellText& CellText::operator=(CellText&& other) noexcept {
    if (this == &other) return *this;
    release();
    tag_ = other.tag_;
    std::memcpy(data_, other.data_, sizeof data_);
    other.tag_ = none;
    return *this;
}

CellText& CellText::operator=(const std::optional<std::string>& text) {
    if (text) assign(*text);
    else reset();
    return *this;
}

void CellText::reset() noexcept {
    if (tag_ == heapPresent) tag_ = heapAbsent;
    else if (tag_ != heapAbsent) tag_ = none;
}

std::string_view CellText::heapView() const noexcept {
    if (tag_ != heapPresent) return {};
    Block* b = block();
    return {b->bytes(), b->size};
}

std::optional<std::string> CellText::optional() const {
    if (!has_value()) return std::nullopt;
    return std::string(view());
}

char* CellText::assignUninitialized(std::size_t size) {
    const bool haveBlock = tag_ == heapPresent || tag_ == heapAbsent;
    if (haveBlock) {
        Block* b = block();
        // A kept block is reused whenever the size fits, even for a short text: with capacity 40,
        // assigning 5 bytes stays on the heap with size 5.
        if (size <= b->capacity) {
            b->size = size;
            tag_ = heapPresent;
            return b->bytes();
        }
    }
    if (size <= inlineCapacity && !haveBlock) {
        tag_ = static_cast<std::uint8_t>(inlineBase + size);
        return reinterpret_cast<char*>(data_);
    }
    auto* b = static_cast<Block*>(::operator new(sizeof(Block) + size));
    b->size = size;
    b->capacity = size;
    // The old block is freed only after the new one is allocated, so a failed allocation leaves
    // the text unchanged.
    release();
    setBlock(b);
    tag_ = heapPresent;
    return b->bytes();
}

void CellText::assign(std::string_view text) {
    const char* src = text.data();
    const std::size_t size = text.size();
    const std::string_view mine = view();
    // std::less gives a total order even for pointers into unrelated buffers, where the built-in
    // comparison does not.
    const std::less<const char*> before;
    const bool aliases = size != 0 && !mine.empty() && !before(src, mine.data()) && before(src, mine.data() + mine.size());
    if (!aliases) {
        char* dst = assignUninitialized(size);
        if (size != 0) std::memcpy(dst, src, size);
        return;
    }
    // The text lies inside this one: the target is this text's own start, so a move
    // to the front is all it takes.
    char* dst = const_cast<char*>(mine.data());
    std::memmove(dst, src, size);
    if (tag_ == heapPresent) block()->size = size;
    else tag_ = static_cast<std::uint8_t>(inlineBase + size);
}

} // namespace Corvalen

