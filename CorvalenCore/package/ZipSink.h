#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Corvalen {

// Where a streamed ZIP entry's body writes its bytes: a non-owning reference to the writer's
// entry, valid only while the body runs. Errors of the writer pass through as CorvalenError.
class ZipSink final {
public:
    using WriteFunction = void (*)(void* context, const std::uint8_t* bytes, std::size_t count);

    ZipSink(WriteFunction write, void* context) : write_(write), context_(context) {}

    void write(const void* bytes, std::size_t count) const {
        write_(context_, static_cast<const std::uint8_t*>(bytes), count);
    }
    // The UTF-8 bytes of `text`, in one run.
    void writeString(std::string_view text) const { write(text.data(), text.size()); }

private:
    WriteFunction write_;
    void* context_;
};

} // namespace Corvalen
