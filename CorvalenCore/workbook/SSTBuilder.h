#pragma once

#include "package/FunctionRef.h"
#include "workbook/SharedStrings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

// The shared-string table of a workbook being written: hands out the index of each distinct
// item XML (canonically equivalent texts are one item), counts references, refuses new items
// past maxNew, and writes the sst part in slices of just over 256 KiB. Added items sit in one
// buffer with offsets; the index is an open-addressing table of positions.
class SSTBuilder {
public:
    using Sink = FunctionRef<void(std::string_view)>;
    static constexpr std::size_t sliceBytes = 262'144;

    SSTBuilder();
    // For a workbook rewritten in place: its items keep the first indices.
    explicit SSTBuilder(std::shared_ptr<const SharedStringList> base);
    SSTBuilder(const SSTBuilder&) = delete;
    SSTBuilder& operator=(const SSTBuilder&) = delete;

    // The item's index; nothing when it is new and maxNew items were already added.
    std::optional<std::int64_t> intern(std::string_view itemXML);
    std::optional<std::int64_t> internText(std::string_view text);
    // The item's index, added when new, with no limit.
    std::int64_t add(std::string_view itemXML);
    std::int64_t addText(std::string_view text);

    std::int64_t count() const;
    std::int64_t references() const { return references_; }
    std::int64_t addedCount() const { return static_cast<std::int64_t>(addedEnds_.size()); }
    std::string_view added(std::int64_t position) const;
    // Bytes held by the added items and the index (capacity).
    std::size_t memoryBytes() const;

    // Writes the whole part: the header alone, then slices ending after whole items.
    void write(Sink sink) const;
    // The same into any sink with writeString (a ZIP entry's sink).
    template <class ZipSinkT>
    void writeTo(ZipSinkT& sink) const {
        auto forward = [&sink](std::string_view bytes) { sink.writeString(bytes); };
        write(Sink(forward));
    }

    std::int64_t truncated = 0; // texts the callers cut before interning
    std::int64_t maxNew = 250'000;

private:
    std::optional<std::int64_t> find(std::string_view key, std::uint64_t hash) const;
    std::int64_t insert(std::string_view itemXML, std::uint64_t hash);
    void grow();

    std::shared_ptr<const SharedStringList> base_;
    std::string addedBytes_;
    std::vector<std::uint64_t> addedEnds_;
    std::vector<std::uint32_t> slots_; // 0 empty, else added position + 1
    std::int64_t references_ = 0;
    std::string scratch_; // the item XML of a text being interned
};

// Adds the table as one streamed, deflated entry of a ZIP writer (compressed while written).
template <class ZipWriter>
void addSharedStrings(ZipWriter& zip, std::string_view name, const SSTBuilder& sst) {
    zip.addEntry(name, [&sst](auto& sink) { sst.writeTo(sink); });
}

} // namespace Corvalen
