#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace Corvalen {

// An optional text packed into 19 bytes with byte alignment, so that a Cell stays
// at 40 bytes. Texts of up to 18 bytes (numbers, shared-string indices) live
// inline; longer ones in one heap block that is reused when a later text fits.
class CellText {
public:
    static constexpr std::size_t inlineCapacity = 18;

    CellText() noexcept { tag_ = none; }
    CellText(std::nullopt_t) noexcept { tag_ = none; }
    CellText(std::string_view text) { tag_ = none; assign(text); }
    CellText(const char* text) : CellText(std::string_view(text)) {}
    CellText(const std::string& text) : CellText(std::string_view(text)) {}
    CellText(const std::optional<std::string>& text) { tag_ = none; if (text) assign(*text); }
    CellText(const CellText& other);
    CellText(CellText&& other) noexcept;
    ~CellText() { release(); }

    CellText& operator=(const CellText& other) {
        // Copies of cells are made per cell: two texts without heap blocks are copied as bytes.
        if (tag_ < heapPresent && other.tag_ < heapPresent && this != &other) {
            tag_ = other.tag_;
            std::memcpy(data_, other.data_, sizeof data_);
            return *this;
        }
        return assignFrom(other);
    }
    CellText& operator=(CellText&& other) noexcept;
    CellText& operator=(std::string_view text) { assign(text); return *this; }
    CellText& operator=(const char* text) { assign(std::string_view(text)); return *this; }
    CellText& operator=(const std::string& text) { assign(std::string_view(text)); return *this; }
    CellText& operator=(std::nullopt_t) noexcept { reset(); return *this; }
    CellText& operator=(const std::optional<std::string>& text);

    // Sets the text; the argument may point into this text's own bytes.
    void assign(std::string_view text);
    // Sets the text from the bytes [data, data + size) and returns where to write them,
    // for callers that build the text in place (size bytes, uninitialized).
    char* assignUninitialized(std::size_t size);
    // No text; a heap block is kept for reuse.
    void reset() noexcept;

    bool has_value() const noexcept { return tag_ != none && tag_ != heapAbsent; }
    // The first eight stored bytes when the text is inline and up to eight bytes long (the bytes
    // past its end are whatever the storage holds); the caller masks them off.
    bool firstEightInline(std::uint64_t& word) const noexcept {
        if (static_cast<std::uint8_t>(tag_ - inlineBase) > 8) return false;
        std::memcpy(&word, data_, 8);
        return true;
    }
    explicit operator bool() const noexcept { return has_value(); }
    // The text; empty when there is none.
    std::string_view view() const noexcept {
        // Inline texts, the common case, are read here; a heap block out of line.
        if (static_cast<std::uint8_t>(tag_ - inlineBase) <= inlineCapacity)
            return {reinterpret_cast<const char*>(data_), static_cast<std::size_t>(tag_ - inlineBase)};
        return heapView();
    }
    std::string_view operator*() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    std::optional<std::string> optional() const;

    friend bool operator==(const CellText& a, const CellText& b) noexcept {
        return a.has_value() == b.has_value() && a.view() == b.view();
    }
    friend bool operator==(const CellText& a, std::string_view b) noexcept { return a.has_value() && a.view() == b; }
    friend bool operator==(const CellText& a, const char* b) noexcept { return a == std::string_view(b); }
    friend bool operator==(const CellText& a, const std::string& b) noexcept { return a == std::string_view(b); }
    friend bool operator==(const CellText& a, std::nullopt_t) noexcept { return !a.has_value(); }

private:
    // Tag values: none, heap with text, heap without text, else inline with length tag - inlineBase.
    static constexpr std::uint8_t none = 0;
    static constexpr std::uint8_t inlineBase = 1;
    static constexpr std::uint8_t heapPresent = 0xFE;
    static constexpr std::uint8_t heapAbsent = 0xFF;

    struct Block {
        std::size_t size;
        std::size_t capacity;
        char* bytes() { return reinterpret_cast<char*>(this + 1); }
    };

    CellText& assignFrom(const CellText& other);
    Block* block() const noexcept;
    std::string_view heapView() const noexcept;
    void setBlock(Block* b) noexcept;
    void release() noexcept;

    std::uint8_t tag_;
    unsigned char data_[inlineCapacity];
};

static_assert(sizeof(CellText) == 19 && alignof(CellText) == 1);

} // namespace Corvalen
