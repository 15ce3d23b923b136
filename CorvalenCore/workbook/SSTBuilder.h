#pragma once

#include "package/FunctionRef.h"
#include "platform/HugePages.h"
#include "workbook/SharedStrings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

// The shared-string table of a workbook being written: hands out the index of each distinct
// item XML (only byte-identical items are one item), counts references, refuses new items
// past maxNew, and writes the sst part in slices of just over 256 KiB. Added items sit in chunks,
// in added order, each behind a small header (length, position, hash). The index is an
// open-addressing table whose slots hold the item's position and hash tag, and either the item's
// location or, for an item of up to 8 ASCII bytes of text, that text itself: short items are
// found without reading the item.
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
    // Texts in two steps, so that their memory fetches overlap: stageText hashes the text (making
    // its item XML unless it is plain); the next internStaged starts fetching the index
    // slots and items of all texts staged since, then interns the oldest staged text as
    // internText would. Its argument must be that text, the same characters at the same place,
    // unchanged since staging; any other text is interned directly. Staged texts are taken in
    // the order they were staged.
    void stageText(std::string_view text);
    std::optional<std::int64_t> internStaged(std::string_view text) {
        // Inline, so that the result stays in registers.
        const std::int64_t index = internStagedIndex(text);
        if (index < 0) return std::nullopt;
        return index;
    }
    // Drops the oldest staged text when it is `text` (a staged text that is not to be interned).
    void dropStaged(std::string_view text);
    std::size_t stagedCount() const { return stagedEnd_ - stagedHead_; }
    void clearStaged();

    // Sizes the index for `items` added items in all, so that adding up to that many does not
    // rebuild it; a table that expects many new items is then built once, and its items go
    // straight into full-size chunks.
    void reserve(std::size_t items);

    std::int64_t count() const;
    std::int64_t references() const { return references_; }
    std::int64_t addedCount() const { return addedCount_; }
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
    static constexpr std::size_t chunkBytes = std::size_t{1} << 21;

private:
    // What a lookup compares: the item XML, or for a staged plain text the text alone (its item
    // is "<si><t>" + text + "</t></si>").
    struct Query {
        std::string_view item;
        std::string_view plainText;
        std::uint64_t hash;
        std::uint64_t shortKey; // the item's text when it is up to 8 ASCII bytes, else 0
    };
    struct Slot {
        std::uint64_t ref;      // a short key, or locationFlag | the item's location
        std::uint32_t position; // added position + 1; 0 for an empty slot
        std::uint32_t tag;      // the hash's top 32 bits
    };
    static Query queryOf(std::string_view item);
    // The item's index, or -1.
    std::int64_t find(const Query& query);
    std::int64_t internStagedIndex(std::string_view text);
    bool sameItem(const char* stored, const Query& query) const;
    std::int64_t insert(const Query& query);
    const char* itemAt(std::uint64_t location) const;
    std::uint64_t nextLocation(std::uint64_t location) const;
    void fetchStaged();
    bool isOldestStaged(std::string_view text) const;
    void popStaged();
    void grow();
    void rebuildIndex(std::size_t size);

    std::shared_ptr<const SharedStringList> base_;
    struct ChunkRelease {
        std::size_t bytes;
        void operator()(char* chunk) const noexcept { HugePages::release(chunk, bytes); }
    };
    // Chunks and slots are read at random: full-size ones sit on huge pages.
    std::vector<std::unique_ptr<char[], ChunkRelease>> chunks_;
    std::vector<std::size_t> chunkUsed_; // bytes of items in each chunk
    std::size_t chunkMemory_ = 0;
    bool fullChunks_ = false; // every new chunk is chunkBytes
    std::int64_t addedCount_ = 0;
    // The location of every markEvery-th added item (chunk number above the offset in the chunk),
    // from which added(position) walks forward.
    static constexpr std::int64_t markEvery = 64;
    std::vector<std::uint64_t> marks_;
    std::vector<Slot, HugePages::Allocator<Slot>> slots_;
    std::int64_t references_ = 0;
    std::string textItem_; // the item XML of a text being interned
    std::string scratch_;  // the item XML of a plain text, made only when needed
    struct Staged {
        const char* text; // identifies the staged text
        std::size_t textSize;
        std::size_t begin, end; // its item XML in stagedBytes_ (empty for a plain text)
        std::uint64_t hash;
        std::uint64_t shortKey;
        bool plain;
    };
    std::string stagedBytes_;
    std::vector<Staged> staged_; // entries [0, stagedEnd_) are in use
    std::size_t stagedEnd_ = 0;
    std::size_t stagedHead_ = 0; // the oldest staged text not yet taken
    std::size_t fetched_ = 0; // staged texts whose slot and item fetches have started
};

} // namespace Corvalen
