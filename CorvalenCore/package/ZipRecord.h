/*
 * Assembles a fixed-size ZIP record by appending fields lowest byte first; the calls must total at
 * most Size bytes, and size() reports how many were written.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Corvalen {

// A fixed-size ZIP record assembled in little-endian order, field by field.
template <std::size_t Size>
class ZipRecord {
public:
    ZipRecord& u16(std::uint16_t value) { return bytes(value, 2); }
    ZipRecord& u32(std::uint32_t value) { return bytes(value, 4); }
    ZipRecord& u64(std::uint64_t value) { return bytes(value, 8); }

    const std::uint8_t* data() const { return data_.data(); }
    std::size_t size() const { return used_; }

private:
    ZipRecord& bytes(std::uint64_t value, int count) {
        // For example, u16(0x0808) stores 08 then 08, and u32(20) stores 14 00 00 00.
        for (int i = 0; i < count; ++i) data_[used_++] = static_cast<std::uint8_t>(value >> (8 * i));
        return *this;
    }

    std::array<std::uint8_t, Size> data_{};
    std::size_t used_ = 0;
};

} // namespace Corvalen
