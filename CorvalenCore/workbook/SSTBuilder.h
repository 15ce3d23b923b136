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
// past maxNew, and writes the sst part in slices of just over 256 KiB. Added items sit in chunks,
// each behind a small header (length, position, hash); the index is an open-addressing table of
// hash tags and item locations, so that a probe reads the slot and then the item itself.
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
    // A row's texts in two steps, so that the index slots of all of them are fetched from
    // memory together: stageText makes the item XML and starts the fetch, internStaged then
    // interns the staged items in the order they were staged, as internText would.
    void clearStaged();
    void stageText(std::string_view text);
    std::optional<std::int64_t> internStaged(std::size_t stagedNumber);

    std::int64_t count() const;
    std::int64_t references() const { return references_; }
    std::int64_t addedCount() const { return static_cast<std::int64_t>(locations_.size()); }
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

    // Items are stored in chunks of up to chunkBytes (smaller ones first, so that small tables stay
    // small); an item too long for one gets a chunk of its own.
    static constexpr std::size_t chunkBytes = std::size_t{1} << 20;

private:
    std::optional<std::int64_t> find(std::string_view itemXML, std::uint64_t hash) const;
    std::int64_t insert(std::string_view itemXML, std::uint64_t hash);
    const char* itemAt(std::uint64_t location) const;
    void prefetchStagedItem(std::size_t stagedNumber) const;
    void grow();

    std::shared_ptr<const SharedStringList> base_;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t chunkMemory_ = 0;
    char* fill_ = nullptr; // the free part of the chunk being filled
    std::size_t fillLeft_ = 0;
    std::uint64_t fillLocation_ = 0;
    // The location of each added item's header: chunk number above the offset in the chunk.
    std::vector<std::uint64_t> locations_;
    // 0 empty, else the top 24 bits of the item's hash above its location + 1.
    std::vector<std::uint64_t> slots_;
    std::int64_t references_ = 0;
    std::string scratch_; // the item XML of a text being interned
    struct Staged {
        std::size_t begin, end;
        std::uint64_t hash;
    };
    std::string stagedBytes_;
    std::vector<Staged> staged_;
};

} // namespace Corvalen
