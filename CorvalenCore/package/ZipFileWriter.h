#pragma once

#include "package/ZipArchive.h"
#include "package/ZipSink.h"
#include "platform/FileCalls.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Corvalen {

class RawDeflate;

// Writes one new ZIP package into a new file, front to back, never seeking back. Parts are added
// streamed and deflated (addEntry and its family) or copied raw from a source package (copyRaw),
// in the order they shall appear; then exactly one of finish and discard. Not thread-safe.
class ZipFileWriter final {
public:
    // Creates the file exclusively (never over an existing one). `moment` is the time stamped on
    // every entry; absent, the current time. Throws CorvalenError::cannotWrite naming the folder.
    // Every package is deflated at RawDeflate::defaultLevel; only the benchmark asks for another.
    explicit ZipFileWriter(FileCalls::FilePlace url, bool forceZip64 = false,
                           std::optional<std::chrono::system_clock::time_point> moment = std::nullopt,
                           int deflateLevel = -1);
    ~ZipFileWriter();
    ZipFileWriter(const ZipFileWriter&) = delete;
    ZipFileWriter& operator=(const ZipFileWriter&) = delete;

    // One streamed, deflated entry whose bytes `body(ZipSink&)` writes in any number of runs.
    // A body that throws leaves the writer usable; its error passes through unchanged.
    template <class Body>
    void addEntry(std::string_view name, Body&& body) {
        using B = std::remove_reference_t<Body>;
        addStreamed(name, [](void* b, ZipSink& sink) { (*static_cast<B*>(b))(sink); },
                    const_cast<void*>(static_cast<const void*>(std::addressof(body))));
    }
    // One streamed entry holding `bytes`, written as one run.
    void addData(std::string_view name, std::string_view bytes);
    void addBytes(std::string_view name, std::span<const std::uint8_t> bytes);

    // An entry whose deflated bytes the caller hands over in runs, with other work between them,
    // so that several writers can each hold one open: beginDeflated, writeDeflated any number of
    // times, then endDeflated with the CRC-32 and the size of the bytes before compression. No
    // other entry may start meanwhile. Runs are written through at once: an open entry holds no
    // buffer. Throws cannotWrite, and tooLarge for an entry over 4 GB.
    void beginDeflated(std::string_view name);
    void writeDeflated(std::span<const std::uint8_t> bytes);
    void endDeflated(std::uint32_t crc, std::uint64_t size);

    // Copies `entry` of `source` with its stored bytes unchanged, under `newName` when given.
    // Entries the source lists as usable are read through and checked first.
    void copyRaw(const ZipArchive::Entry& entry, const ZipArchive& source,
                 std::optional<std::string_view> newName = std::nullopt, ZipArchive::CancelTest cancel = {});

    // One deflated entry whose raw DEFLATE bytes the caller already has, with the CRC-32 and both
    // sizes known: the local header carries them and no descriptor follows. `body(ZipSink&)`
    // writes exactly `compressedSize` bytes, which go into the file as they stand.
    template <class Body>
    void addDeflated(std::string_view name, std::uint32_t crc, std::uint64_t compressedSize, std::uint64_t size,
                     Body&& body) {
        using B = std::remove_reference_t<Body>;
        addPredeflated(name, crc, compressedSize, size, [](void* b, ZipSink& sink) { (*static_cast<B*>(b))(sink); },
                       const_cast<void*>(static_cast<const void*>(std::addressof(body))));
    }

    // Writes the central directory and the end records, puts the file on disk and closes it.
    void finish();
    // Closes an unfinished file and removes it (also a finished one). Never fails.
    void discard() noexcept;

    // MS-DOS time and date of a broken-down local time.
    static std::pair<std::uint16_t, std::uint16_t> dosTimeAndDate(int year, int month, int day, int hour,
                                                                  int minute, int second);

private:
    struct CEntry {
        std::string name;
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint32_t csize = 0;
        std::uint32_t usize = 0;
        std::uint64_t offset = 0;
        bool hasDescriptor = false;
    };
    struct StreamState;
    struct OpenEntry {
        std::string name;
        std::uint64_t headerOffset = 0;
        std::uint64_t dataStart = 0;
    };

    using BodyFunction = void (*)(void* body, ZipSink& sink);
    void addStreamed(std::string_view name, BodyFunction body, void* bodyObject);
    // Runs an entry's body, during which no other entry may start.
    void runBody(BodyFunction body, void* bodyObject, ZipSink& sink);
    static void streamChunk(void* state, const std::uint8_t* bytes, std::size_t count);
    void addPredeflated(std::string_view name, std::uint32_t crc, std::uint64_t compressedSize, std::uint64_t size,
                        BodyFunction body, void* bodyObject);
    static void putChunk(void* writer, const std::uint8_t* bytes, std::size_t count);
    void deflateInto(StreamState& state, const std::uint8_t* bytes, std::size_t count, bool finish);
    // The data descriptor and the central-directory entry of a deflated entry just written.
    void endEntry(std::string name, std::uint64_t headerOffset, std::uint64_t dataStart, std::uint32_t crc,
                  std::uint64_t size);

    void checkName(std::string_view name);
    void put(const void* bytes, std::size_t count);
    void flushBuffer();
    void writeDirect(const void* bytes, std::size_t count);
    void putLocalHeader(std::string_view name, std::uint16_t flags, std::uint16_t method, std::uint32_t crc,
                        std::uint32_t csize, std::uint32_t usize);
    void putCentralHeader(const CEntry& entry);
    void putEnd(std::uint64_t directoryStart, std::uint64_t directorySize);

    FileCalls::FilePlace url_;
    int fd_ = -1;
    std::vector<std::uint8_t> buf_;
    std::uint64_t position_ = 0;
    std::vector<CEntry> central_;
    std::unordered_set<std::string> names_; // canonical keys
    bool forceZip64_ = false;
    bool finished_ = false;
    std::uint16_t dosTime_ = 0;
    std::uint16_t dosDate_ = 0;
    std::unordered_map<const ZipArchive*, std::uint64_t> rawBudget_;

    int writeError_ = 0;    // the errno of a failed write; the file is then unusable
    bool inBody_ = false;   // a body is running: no other entry may start
    std::optional<OpenEntry> open_; // the entry of beginDeflated, until endDeflated
    int deflateLevel_;
    std::unique_ptr<RawDeflate> deflate_;           // reused by every streamed entry
    std::unique_ptr<std::uint8_t[]> deflateArea_;   // the compressed-output area, likewise
};

} // namespace Corvalen
