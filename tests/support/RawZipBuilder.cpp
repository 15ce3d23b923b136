/*
 * Builds zip archives byte by byte for tests, including ones with inconsistent headers. Entries
 * are added as stored or deflated data. layout produces three parts: a head (prefix, local records
 * and central directory), a count of padding bytes, and a tail (an optional zip64 end record and
 * locator, then the end record, comment and trailing bytes). Optional overrides replace the
 * computed offsets, counts and sizes, so headers can disagree with the real layout. build joins
 * the parts in memory, and writeTo writes them to a file.
 */
#include "support/RawZipBuilder.h"

#include "package/CRC32.h"

#include <fcntl.h>
#include <isa-l.h>
#include <stdexcept>
#include <unistd.h>

namespace Corvalen::Testing {

namespace {

// Values are stored little-endian, lowest byte first: put16 of 0x1234 appends 0x34 and then 0x12.
void put16(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 2; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put32(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Values of zip64 entries, and any value at or above 0xFFFFFFFF, become 0xFFFFFFFF. Other values
// pass through, so 5 stays 5 without zip64.
std::uint64_t clamp32(std::uint64_t v, bool zip64) { return zip64 || v >= 0xFFFFFFFF ? 0xFFFFFFFF : v; }

} // namespace

std::string deflateRaw(const std::string& content, int level) {
    // Stateless deflate writes all its output in one call, so the buffer gets 1.5 times the input
    // plus 1024 bytes. Any result other than COMP_OK throws.
    std::string out(content.size() + content.size() / 2 + 1024, '\0');
    std::vector<std::uint8_t> levelBuffer(ISAL_DEF_LVL1_DEFAULT);
    isal_zstream stream;
    isal_deflate_stateless_init(&stream);
    stream.level = static_cast<std::uint32_t>(level);
    // Level 0 gets no level buffer, and higher levels use the one sized by ISAL_DEF_LVL1_DEFAULT.
    if (level > 0) {
        stream.level_buf = levelBuffer.data();
        stream.level_buf_size = static_cast<std::uint32_t>(levelBuffer.size());
    }
    // IGZIP_DEFLATE gives raw deflate with no gzip or zlib framing, as zip entry data needs.
    // end_of_stream makes this single call finish the stream.
    stream.gzip_flag = IGZIP_DEFLATE;
    stream.end_of_stream = 1;
    stream.flush = NO_FLUSH;
    stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<std::uint32_t>(content.size());
    stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    stream.avail_out = static_cast<std::uint32_t>(out.size());
    if (isal_deflate_stateless(&stream) != COMP_OK) throw std::runtime_error("test deflate failed");
    // total_out is the compressed length, and the unused rest of the buffer is cut off.
    out.resize(stream.total_out);
    return out;
}

std::uint32_t crcOf(const std::string& content) { return CRC32::update(0, content.data(), content.size()); }

RawEntry& RawZipBuilder::add(RawEntry entry) {
    entries.push_back(std::move(entry));
    return entries.back();
}

RawEntry& RawZipBuilder::stored(const std::string& name, const std::string& content) {
    RawEntry e;
    e.name = e.localName = name;
    e.data = content;
    e.crc = crcOf(content);
    e.size = e.compressedSize = content.size();
    return add(std::move(e));
}

RawEntry& RawZipBuilder::deflated(const std::string& name, const std::string& content, int level) {
    RawEntry e;
    e.name = e.localName = name;
    e.data = deflateRaw(content, level);
    e.method = 8;
    e.crc = crcOf(content);
    e.size = content.size();
    e.compressedSize = e.data.size();
    return add(std::move(e));
}

// Adds up the prefix and each earlier entry that has a local record. Each such entry takes a
// 30-byte fixed header (4+2+2+2+4+4+4+4+2+2) plus its name, extra, data and descriptor. With an
// empty prefix and a first entry named "a" holding 5 data bytes, entry 1 starts at 36.
std::uint64_t RawZipBuilder::localOffset(std::size_t index) const {
    std::uint64_t at = prefix.size();
    for (std::size_t i = 0; i < index; ++i) {
        const RawEntry& e = entries[i];
        if (e.writeLocal) at += 30 + e.localName.size() + e.localExtra.size() + e.data.size() + e.descriptor.size();
    }
    return at;
}

RawZipBuilder::Layout RawZipBuilder::layout() const {
    Layout out;
    std::string& s = out.head;
    s = prefix;
    std::vector<std::uint64_t> offsets;
    for (const RawEntry& e : entries) {
        // An offset is recorded even for an entry without a local record; such an entry gets the
        // position where the next header starts.
        offsets.push_back(s.size());
        if (!e.writeLocal) continue;
        put32(s, 0x04034b50);
        put16(s, e.zip64 ? 45 : 20);
        put16(s, e.localFlags);
        put16(s, e.method);
        put32(s, 0); // time and date
        put32(s, e.crc);
        // Local sizes are clamped without the zip64 flag, so they carry the real value unless it
        // reaches 0xFFFFFFFF.
        put32(s, clamp32(e.compressedSize, false));
        put32(s, clamp32(e.size, false));
        put16(s, e.localName.size());
        put16(s, e.localExtra.size());
        s += e.localName;
        s += e.localExtra;
        s += e.data;
        s += e.descriptor;
    }
    const std::uint64_t directoryStart = s.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RawEntry& e = entries[i];
        // When headerOffset is set, the directory entry points somewhere other than its real local
        // record.
        const std::uint64_t offset = e.headerOffset.value_or(offsets[i]);
        std::string zip64Field;
        // The zip64 extra field has id 0x0001 and length 24, for three 8-byte values: size,
        // compressed size and offset.
        if (e.zip64) {
            put16(zip64Field, 0x0001);
            put16(zip64Field, 24);
            put64(zip64Field, e.size);
            put64(zip64Field, e.compressedSize);
            put64(zip64Field, offset);
        }
        put32(s, 0x02014b50);
        put16(s, e.versionMadeBy);
        put16(s, e.zip64 ? 45 : 20);
        put16(s, e.flags);
        put16(s, e.method);
        put32(s, 0);
        put32(s, e.crc);
        // For zip64 entries these fields become 0xFFFFFFFF, and the real values sit in the extra
        // field.
        put32(s, clamp32(e.compressedSize, e.zip64));
        put32(s, clamp32(e.size, e.zip64));
        put16(s, e.name.size());
        put16(s, zip64Field.size() + e.centralExtra.size());
        put16(s, e.comment.size());
        put16(s, 0); // disk
        put16(s, 0); // internal attributes
        put32(s, e.externalAttributes);
        put32(s, clamp32(offset, e.zip64));
        s += e.name;
        s += zip64Field;
        s += e.centralExtra;
        s += e.comment;
    }
    out.padding = directoryPadding;
    const std::uint64_t count = entryCount.value_or(entries.size());
    // The default directory size includes the padding: a 100-byte directory with 10 padding bytes
    // gives 110.
    const std::uint64_t size = directorySize.value_or(s.size() - directoryStart + directoryPadding);
    const std::uint64_t start = directoryOffset.value_or(directoryStart);
    std::string& t = out.tail;
    // The tail starts right after the head and the padding, so that is where the zip64 record
    // begins. locatorTarget can point the locator elsewhere.
    const std::uint64_t zip64RecordAt = s.size() + directoryPadding;
    if (zip64End) {
        put32(t, 0x06064b50);
        // 44 is the length of the record after this field: 2+2+4+4+8+8+8+8.
        put64(t, 44);
        put16(t, 45);
        put16(t, 45);
        put32(t, 0);
        put32(t, 0);
        put64(t, count);
        put64(t, count);
        put64(t, size);
        put64(t, start);
        put32(t, 0x07064b50);
        put32(t, 0);
        put64(t, locatorTarget.value_or(zip64RecordAt));
        put32(t, 1);
    }
    put32(t, 0x06054b50);
    put16(t, 0);
    put16(t, 0);
    // With a zip64 end record the classic fields hold all-ones markers. Otherwise the count is
    // capped at 0xFFFF and the size and start are clamped.
    put16(t, zip64End ? 0xFFFF : std::min<std::uint64_t>(count, 0xFFFF));
    put16(t, zip64End ? 0xFFFF : std::min<std::uint64_t>(count, 0xFFFF));
    put32(t, zip64End ? 0xFFFFFFFF : clamp32(size, false));
    put32(t, zip64End ? 0xFFFFFFFF : clamp32(start, false));
    // commentLength can state a length other than that of the comment actually appended.
    put16(t, commentLength.value_or(comment.size()));
    t += comment;
    t += trailing;
    return out;
}

// Here the padding is built in memory as zero bytes.
std::string RawZipBuilder::build() const {
    Layout l = layout();
    return l.head + std::string(l.padding, '\0') + l.tail;
}

void RawZipBuilder::writeTo(const std::filesystem::path& path) const {
    const Layout l = layout();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path.string());
    // Head and tail are written at their offsets and the padding is never written, so it stays a
    // gap that reads back as zeros and takes no memory here.
    bool ok = ::pwrite(fd, l.head.data(), l.head.size(), 0) == static_cast<ssize_t>(l.head.size()) &&
              ::pwrite(fd, l.tail.data(), l.tail.size(), static_cast<off_t>(l.head.size() + l.padding)) ==
                  static_cast<ssize_t>(l.tail.size());
    if (l.tail.empty()) ok = ok && ::ftruncate(fd, static_cast<off_t>(l.head.size() + l.padding)) == 0;
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write " + path.string());
}

} // namespace Corvalen::Testing
