#pragma once
// The sheet entries of a batch's outputs, deflated as the routing pass writes them: every output
// holds its sheet entry open in its own package, and one encoder, shared by all of them, deflates
// each output's bytes in runs of their own (a sync flush each, from a reset). So an open output
// holds no sheet content and no encoder state between runs.
#include <cstdint>
#include <memory>
#include <string_view>

namespace Corvalen {

class RawDeflate;
class ZipFileWriter;

class RunDeflater {
public:
    RunDeflater();
    ~RunDeflater();
    RunDeflater(const RunDeflater&) = delete;
    RunDeflater& operator=(const RunDeflater&) = delete;

    // Deflates `bytes` as one run into the open entry of `zip`. Throws cannotWrite.
    void run(std::string_view bytes, ZipFileWriter& zip);
    // Writes the empty final block that ends a stream of runs. Throws cannotWrite.
    void end(ZipFileWriter& zip);

private:
    std::unique_ptr<RawDeflate> encoder_;
    std::unique_ptr<std::uint8_t[]> area_;
};

// One output's sheet entry while it is open: begun at construction, written through `write` (the
// sink of the output's XML writer), ended by `finish`.
class DeflatedEntry {
public:
    DeflatedEntry(ZipFileWriter& zip, std::string_view name, RunDeflater& deflater);
    DeflatedEntry(const DeflatedEntry&) = delete;
    DeflatedEntry& operator=(const DeflatedEntry&) = delete;

    void write(std::string_view bytes);
    void operator()(std::string_view bytes) { write(bytes); }
    // Ends the stream and the entry. Throws cannotWrite, and tooLarge over 4 GB.
    void finish();

private:
    ZipFileWriter& zip_;
    RunDeflater& deflater_;
    std::uint32_t crc_ = 0;
    std::uint64_t size_ = 0;
};

} // namespace Corvalen
