// ZipFileWriter: streamed entries, deflated as their body writes them or by the caller in runs, with
// a data descriptor.
#include "package/ZipFileWriter.h"
#include "package/ZipFormat.h"

#include "package/CRC32.h"
#include "package/ZipRecord.h"
#include "platform/RawDeflate.h"
#include "base/CorvalenError.h"

#include <cassert>
#include <new>

namespace Corvalen {

namespace {

constexpr std::size_t deflateAreaSize = 262'144;
// Largest size a part may have, compressed or not: the descriptor's fields are 32 bits, and
// 0xffffffff is reserved as the zip64 marker.
constexpr std::uint64_t maxEntryBytes = 0xfffffffe;

CorvalenError partTooLarge() { return CorvalenError::tooLarge("A part is larger than 4 GB."); }

} // namespace

// Per-entry context for streamChunk: the running CRC and uncompressed count, and where the
// compressed data began; writer lets the static callback reach deflateInto.
struct ZipFileWriter::StreamState {
    ZipFileWriter& writer;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t dataStart = 0;
};

void ZipFileWriter::addData(std::string_view name, std::string_view bytes) {
    addEntry(name, [bytes](ZipSink& sink) { sink.write(bytes.data(), bytes.size()); });
}

void ZipFileWriter::addBytes(std::string_view name, std::span<const std::uint8_t> bytes) {
    addEntry(name, [bytes](ZipSink& sink) { sink.write(bytes.data(), bytes.size()); });
}

// CRC and sizes are unknown until the body ends, so the local header carries zeros and the
// descriptor flag, and the real values follow the data in endEntry.
void ZipFileWriter::addStreamed(std::string_view name, BodyFunction body, void* bodyObject) {
    assert(!inBody_ && "a body must not add another entry to its own writer");
    checkName(name);

    const std::uint64_t headerOffset = position_;
    putLocalHeader(name, ZipFormat::descriptorFlags, ZipFormat::methodDeflate, 0, 0, 0);

    // The encoder and its output area are made once and restarted for every entry.
    try {
        if (!deflate_) deflate_ = std::make_unique<RawDeflate>(deflateLevel_);
        if (!deflateArea_) deflateArea_ = std::make_unique<std::uint8_t[]>(deflateAreaSize);
    } catch (const std::bad_alloc&) {
        throw CorvalenError::cannotWrite("compression could not start");
    }
    // Without the reset, the previous entry's encoder state would carry into this one.
    deflate_->reset();

    StreamState state{*this, 0, 0, position_};
    ZipSink sink(&ZipFileWriter::streamChunk, &state);
    runBody(body, bodyObject, sink);

    // Drains the encoder with the final block, since the body's bytes may still be held inside it.
    deflateInto(state, nullptr, 0, true);
    endEntry(std::string(name), headerOffset, state.dataStart, state.crc, state.size);
}

void ZipFileWriter::endEntry(std::string name, std::uint64_t headerOffset, std::uint64_t dataStart,
                             std::uint32_t crc, std::uint64_t size) {
    // Everything put since dataStart is the compressed data: data from 130 to 1130 gives 1000.
    const std::uint64_t compressed = position_ - dataStart;
    if (compressed > maxEntryBytes || size > maxEntryBytes) throw partTooLarge();

    ZipRecord<16> descriptor;
    descriptor.u32(0x08074b50)
        .u32(crc)
        .u32(static_cast<std::uint32_t>(compressed))
        .u32(static_cast<std::uint32_t>(size));
    put(descriptor.data(), descriptor.size());

    central_.push_back(CEntry{std::move(name), ZipFormat::methodDeflate, crc, static_cast<std::uint32_t>(compressed),
                              static_cast<std::uint32_t>(size), headerOffset, true});
}

// Opens an entry that the caller fills with runs of deflated bytes and closes with its CRC and
// size; inBody_ stays set until endDeflated, so other adds assert meanwhile.
void ZipFileWriter::beginDeflated(std::string_view name) {
    assert(!inBody_ && "an entry is open already");
    checkName(name);
    const std::uint64_t headerOffset = position_;
    putLocalHeader(name, ZipFormat::descriptorFlags, ZipFormat::methodDeflate, 0, 0, 0);
    flushBuffer();
    open_ = OpenEntry{std::string(name), headerOffset, position_};
    inBody_ = true;
}

void ZipFileWriter::writeDeflated(std::span<const std::uint8_t> bytes) {
    assert(open_ && "no entry is open");
    put(bytes.data(), bytes.size());
    flushBuffer();
}

// The open state is cleared before endEntry, so an entry that is too large leaves no entry open.
void ZipFileWriter::endDeflated(std::uint32_t crc, std::uint64_t size) {
    assert(open_ && "no entry is open");
    OpenEntry entry = std::move(*open_);
    open_.reset();
    inBody_ = false;
    endEntry(std::move(entry.name), entry.headerOffset, entry.dataStart, crc, size);
}

// inBody_ is cleared on both paths, so an exception from the body leaves the writer able to add
// again.
void ZipFileWriter::runBody(BodyFunction body, void* bodyObject, ZipSink& sink) {
    inBody_ = true;
    try {
        body(bodyObject, sink);
    } catch (...) {
        inBody_ = false;
        throw;
    }
    inBody_ = false;
}

void ZipFileWriter::streamChunk(void* context, const std::uint8_t* bytes, std::size_t count) {
    auto& state = *static_cast<StreamState*>(context);
    if (count == 0) return;
    state.crc = CRC32::update(state.crc, bytes, count);
    state.size += count;
    // Checked after counting, so the byte that passes the limit throws before it is compressed.
    if (state.size > maxEntryBytes) throw partTooLarge();
    state.writer.deflateInto(state, bytes, count, false);
}

// Loops until all input is taken and the area came back less than full; with finish, it loops
// until the encoder reports end.
void ZipFileWriter::deflateInto(StreamState& state, const std::uint8_t* bytes, std::size_t count, bool finish) {
    std::uint8_t* area = deflateArea_.get();
    std::size_t used = 0;
    for (;;) {
        const RawDeflate::Step step = deflate_->process(bytes + used, count - used, area, deflateAreaSize, finish);
        used += step.consumed;
        // A full area, 262144 bytes produced, means more output may be waiting, so the loop asks
        // again even after all input is taken.
        if (step.produced > 0) put(area, step.produced);
        if (step.status == RawDeflate::Status::end) return;
        // An encoder that neither takes nor gives anything would loop forever.
        if (step.status == RawDeflate::Status::error || (step.consumed == 0 && step.produced == 0 && used < count) ||
            (finish && step.produced == 0))
            throw CorvalenError::cannotWrite("compression failed");
        // Without finish, stop once the input is taken and the area was not filled.
        if (!finish && used == count && step.produced < deflateAreaSize) return;
    }
}

} // namespace Corvalen
