/*
 * Provides two probe commands over the CSV reader. csv-dialect reports the encoding and delimiter
 * that CSV::loadFile detects, whether CSV::parseSepLine finds a line in the decoded text, and
 * whether the raw bytes begin with a byte-order mark. csv-read parses records, optionally forcing
 * the encoding or delimiter, and prints each record as an array of strings. Options are taken out
 * of a copy of the arguments before onlyPath demands that exactly one path remains.
 */
#include "probe/Probe.h"

#include "platform/FileIO.h"
#include "text/CSV.h"
#include "base/CorvalenError.h"

namespace Corvalen::Probe {

namespace {

// A prefix longer than the data never matches, so a one-byte file has no UTF-16 mark.
bool startsWith(std::string_view data, std::string_view prefix) {
    return data.size() >= prefix.size() && data.substr(0, prefix.size()) == prefix;
}

// Whether the file begins with a byte-order mark that its encoding drops when reading.
bool hasMark(std::string_view data, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::utf8:
    // Both UTF-8 variants check for the three-byte UTF-8 byte-order mark.
    case TextEncoding::utf8BOM: return startsWith(data, "\xEF\xBB\xBF");
    case TextEncoding::utf16LE:
    // Either UTF-16 byte order is accepted as a mark for both UTF-16 encodings.
    case TextEncoding::utf16BE: return startsWith(data, "\xFF\xFE") || startsWith(data, "\xFE\xFF");
    // The explicit length of 4 keeps the embedded NUL bytes in the view. Without it the literal
    // would end at its first NUL.
    case TextEncoding::utf32LE: return startsWith(data, std::string_view("\xFF\xFE\0\0", 4));
    case TextEncoding::utf32BE: return startsWith(data, std::string_view("\0\0\xFE\xFF", 4));
    default: return false;
    }
}

std::optional<TextEncoding> encodingOption(Args& args) {
    const std::string raw = takeOption(args, "--encoding");
    // A missing flag and an empty value both mean no override.
    if (raw.empty()) return std::nullopt;
    const auto encoding = textEncodingFromRawValue(raw);
    if (!encoding) throw UsageError("unknown encoding " + raw);
    return encoding;
}

std::optional<std::uint8_t> delimiterOption(Args& args) {
    const std::string text = takeOption(args, "--delimiter");
    if (text.empty()) return std::nullopt;
    // Exactly one byte is allowed, so a multi-byte UTF-8 character cannot be used as the
    // delimiter.
    if (text.size() != 1) throw UsageError("the delimiter is one byte");
    return static_cast<std::uint8_t>(text[0]);
}

std::string onlyPath(const Args& args) {
    if (args.size() != 1) throw UsageError("one FILE expected");
    return args[0];
}

nlohmann::json dialect(const Args& arguments) {
    Args args = arguments;
    const std::string path = onlyPath(args);
    const CSV::LoadedFile loaded = CSV::loadFile(path);
    std::string data;
    // The file is read again as raw bytes, up to CSV::maxFileBytes, to look for the mark and the
    // sep line that loading does not report.
    FileIO::readWholeFile(path, CSV::maxFileBytes, data);
    const std::string text = CSV::decodeToUTF8(data, loaded.dialect.encoding);
    return {
        {"encoding", rawValue(loaded.dialect.encoding)},
        {"delimiter", std::string(1, static_cast<char>(loaded.dialect.delimiter))},
        {"sepLine", CSV::parseSepLine(text).has_value()},
        {"bom", hasMark(data, loaded.dialect.encoding)},
    };
}

nlohmann::json read(const Args& arguments) {
    // takeOption erases each flag and its value, so it works on a copy; e.g. "a.csv --delimiter ;"
    // leaves ["a.csv"] for onlyPath.
    Args args = arguments;
    const auto encoding = encodingOption(args);
    const auto delimiter = delimiterOption(args);
    const CSV::LoadedFile loaded = CSV::loadFile(onlyPath(args), encoding, delimiter);
    nlohmann::json records = nlohmann::json::array();
    // Each field is copied out of its string_view into the JSON record.
    CSV::readRecords(loaded.text, loaded.dialect.delimiter, CSV::maxFieldBytes, {}, [&](const CSVRecord& record) {
        nlohmann::json fields = nlohmann::json::array();
        for (std::string_view field : record) fields.push_back(std::string(field));
        records.push_back(std::move(fields));
    });
    return {{"records", std::move(records)}};
}

const Registrar dialectCommand("csv-dialect", "FILE", &dialect);
const Registrar readCommand("csv-read", "FILE [--encoding RAW] [--delimiter CHAR]", &read);

} // namespace

} // namespace Corvalen::Probe
