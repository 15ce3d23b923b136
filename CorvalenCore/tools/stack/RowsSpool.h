#pragma once

#include "platform/FileCalls.h"
#include "platform/FileIO.h"
#include "platform/RawDeflate.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace Corvalen {

// The rows of the stacked sheet in a temporary file, deflated as they come: one raw DEFLATE
// stream, left open on a byte boundary at the end, that the sheet's entry takes as it stands
// between its own deflated head and tail. So the file is never larger than the rows compressed,
// and they are never read back uncompressed.
class RowsSpool {
public:
    // Creates the file empty, for the owner alone. Throws cannotWrite: "<folder>" refused a
    // temporary file.
    RowsSpool(FileCalls::FilePlace path, const std::filesystem::path& folder);
    RowsSpool(const RowsSpool&) = delete;
    RowsSpool& operator=(const RowsSpool&) = delete;
    // Closes the file when still open and removes it, on every way out of the run.
    ~RowsSpool();

    // Throws cannotWrite with the system's reason, or when compression fails.
    void write(std::string_view bytes);
    // Ends the stream on a byte boundary and closes the file. Called once; throws cannotWrite.
    void close();

    const FileCalls::FilePlace& path() const { return path_; }
    std::uint32_t crc() const { return crc_; }                      // of the rows written
    std::uint64_t size() const { return size_; }                    // bytes written
    std::uint64_t compressedSize() const { return compressedSize_; } // bytes in the file

private:
    void put(const std::uint8_t* bytes, std::size_t count);

    FileCalls::FilePlace path_;
    FileIO::UniqueFd fd_;
    RawDeflate deflate_;
    std::unique_ptr<std::uint8_t[]> area_;
    std::uint32_t crc_ = 0;
    std::uint64_t size_ = 0;
    std::uint64_t compressedSize_ = 0;
};

} // namespace Corvalen
