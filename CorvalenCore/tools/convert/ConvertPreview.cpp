/*
 * Previews a delimited file without converting it. Small files, and files whose size stat cannot
 * give, are read whole and counted exactly. Larger ones are read from a leading sample, and their
 * record count is extrapolated from it. Both paths pass each record to takeRecord, which tracks
 * the widest record and keeps the first rows. previewCSV turns every exception into the preview's
 * error, and the file also maps CSVFormulaGuard to and from its raw text.
 */
#include "platform/FileIO.h"
#include "text/CSV.h"
#include "tools/convert/Convert.h"
#include <sys/stat.h>

namespace Corvalen {

namespace {

// `columns` grows over every record read, while `rows` stops growing at keepRows.
void takeRecord(const CSVRecord& record, CSVPreview& preview, std::size_t keepRows) {
    preview.columns = std::max(preview.columns, static_cast<std::int64_t>(record.fieldCount()));
    if (preview.rows.size() < keepRows) preview.rows.push_back(record.toStrings());
}

void previewWhole(const std::filesystem::path& url, std::optional<TextEncoding> encoding,
                  std::optional<std::uint8_t> delimiter, std::size_t keepRows, const RunControl& control,
                  CSVPreview& preview) {
    // The dialect stays in the preview also when the bytes are then refused.
    const CSV::LoadedFile loaded = CSV::loadFile(url, encoding, delimiter, &preview.dialect);
    CSV::readRecords(loaded.text, loaded.dialect.delimiter, CSV::maxFieldBytes, control.isCancelled,
                     [&](const CSVRecord& record) {
                         ++preview.totalRows;
                         takeRecord(record, preview, keepRows);
                     });
}

// The longest prefix of a sample that ends on a whole UTF-16 or UTF-32 character.
std::size_t wholeCharacterBytes(std::string_view sample, TextEncoding encoding) {
    std::size_t n = sample.size();
    switch (encoding) {
    case TextEncoding::utf16LE:
    case TextEncoding::utf16BE: {
        n -= n % 2;
        if (n < 2) return n;
        // The high byte of the last 16-bit unit sits at n-1 in little-endian and at n-2 in
        // big-endian. For example, a 7-byte UTF-16LE sample drops to 6 bytes, and if byte 5 is
        // 0xD9 it drops to 4, leaving out a high surrogate whose partner was cut.
        const auto hi = static_cast<unsigned char>(sample[encoding == TextEncoding::utf16LE ? n - 1 : n - 2]);
        return hi >= 0xD8 && hi <= 0xDB ? n - 2 : n; // a lone high surrogate
    }
    case TextEncoding::utf32LE:
    case TextEncoding::utf32BE:
        // A partial code unit is dropped: a 10-byte sample keeps 8.
        return n - n % 4;
    default:
        return n;
    }
}

void previewSample(const std::filesystem::path& url, std::int64_t fileSize, std::optional<TextEncoding> encoding,
                   std::optional<std::uint8_t> delimiter, std::size_t keepRows, const RunControl& control,
                   CSVPreview& preview) {
    std::string sample;
    {
        // Refuses what is not a regular file and names the reason; closed on every way out.
        FileIO::OpenedFile file = FileIO::openRegularForReading(url);
        sample.resize(static_cast<std::size_t>(previewSampleBytes));
        // The sample is read from offset 0 and shrunk to the bytes actually read, so a file with
        // fewer bytes than previewSampleBytes at read time gives a shorter sample.
        sample.resize(FileIO::preadFully(file.fd.get(), sample.data(), sample.size(), 0, preview.file));
    }
    if (sample.empty()) throw CorvalenError::cannotOpen(preview.file);
    // A sample starting with either byte signature is refused with the workbook or the legacy-file
    // error instead of being read as text.
    if (sample.starts_with(std::string_view("PK\x03\x04", 4))) throw CorvalenError::notAWorkbook(preview.file);
    if (sample.starts_with(std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        throw CorvalenError::legacyXls(preview.file);
    // A sample cut inside a multi-byte character must not make detection call the file Windows-1252.
    for (int i = 0; i < 4 && sample.size() >= 5 && !CSV::isValidUTF8(sample); ++i) sample.pop_back();
    // The same for a sample cut inside a UTF-16 or UTF-32 character, which its decoder would refuse.
    const TextEncoding sampleEncoding = encoding ? *encoding : CSV::detectEncoding(sample);
    sample.resize(wholeCharacterBytes(sample, sampleEncoding));
    const std::size_t sampleBytes = sample.size();

    CSV::ResolvedText resolved = CSV::resolveDialect(std::move(sample), sampleEncoding, delimiter);
    preview.dialect = resolved.dialect;
    if (resolved.rejected)
        throw CorvalenError::cannotOpen(
            preview.file, "it could not be read as " + std::string(displayName(resolved.dialect.encoding)) + " text");
    const std::string& text = resolved.text;
    // Only text up to and including the last line feed is read, so a record cut by the end of the
    // sample is not counted.
    const std::size_t lastLF = text.rfind('\n');
    const std::size_t cut = lastLF == std::string::npos ? std::min<std::size_t>(1, text.size()) : lastLF + 1;

    std::int64_t count = 0;
    CSV::readRecords(std::string_view(text).substr(0, cut), resolved.dialect.delimiter, CSV::maxFieldBytes,
                     control.isCancelled, [&](const CSVRecord& record) {
                         ++count;
                         takeRecord(record, preview, keepRows);
                     });
    // UTF-8 text is measured as it is, the mark and the directive line left out. Text converted
    // from another encoding is scaled back to the file's own bytes by the sample's ratio.
    const TextEncoding used = resolved.dialect.encoding;
    double cutBytes = static_cast<double>(cut);
    // For example, a UTF-16 sample of 4,194,304 bytes that became 2,097,152 bytes of text has its
    // cut doubled in file bytes.
    if (used != TextEncoding::utf8 && used != TextEncoding::utf8BOM && !text.empty() && text.size() != sampleBytes)
        cutBytes = cutBytes * static_cast<double>(sampleBytes) / static_cast<double>(text.size());
    // For example, 10,000 records in a 2,000,000-byte cut of a 50,000,000-byte file give an
    // estimate of 250,000. No records, or a zero cut, give 0.
    preview.totalRows =
        count >= 1 && cutBytes > 0 ? static_cast<std::int64_t>(static_cast<double>(count) * static_cast<double>(fileSize) / cutBytes) : 0;
    preview.rowsEstimated = true;
}

} // namespace

CSVPreview previewCSV(const std::filesystem::path& url, std::optional<TextEncoding> encoding,
                      std::optional<std::uint8_t> delimiter, std::size_t keepRows, const RunControl& control) {
    CSVPreview preview;
    preview.file = FileIO::displayName(url);
    bool sampled = false;
    try {
        struct stat status {};
        // When stat fails, the whole-file path runs, so loadFile reports the failure.
        const bool known = ::stat(url.c_str(), &status) == 0;
        const std::int64_t size = known ? static_cast<std::int64_t>(status.st_size) : 0;
        if (!known || size <= previewSampleBytes) {
            previewWhole(url, encoding, delimiter, keepRows, control, preview);
        } else if (size > CSV::maxFileBytes) {
            throw CorvalenError::tooLarge(preview.file + " is larger than 512 MB. Split it into smaller files first.");
        } else {
            sampled = true;
            previewSample(url, size, encoding, delimiter, keepRows, control, preview);
        }
    } catch (const CorvalenError& error) {
        preview.error = error;
    } catch (...) {
        preview.error = CorvalenError::cannotOpen(preview.file);
    }
    // A failed sample keeps no estimate, while the rows and dialect already set stay in the
    // preview.
    if (sampled && preview.error) {
        preview.totalRows = 0;
        preview.rowsEstimated = false;
    }
    return preview;
}

std::string_view rawValue(CSVFormulaGuard guard) {
    switch (guard) {
    case CSVFormulaGuard::quote: return "quote";
    case CSVFormulaGuard::tab: return "tab";
    case CSVFormulaGuard::off: return "off";
    }
    // Reached only for a value outside the three enumerators, which falls back to "quote".
    return "quote";
}

std::optional<CSVFormulaGuard> csvFormulaGuardFromRawValue(std::string_view raw) {
    // Matching is exact and case-sensitive; any other text gives none.
    for (const CSVFormulaGuard guard : allCSVFormulaGuards)
        if (rawValue(guard) == raw) return guard;
    return std::nullopt;
}

} // namespace Corvalen
