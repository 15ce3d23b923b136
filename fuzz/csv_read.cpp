// Dialect detection and record reading of arbitrary bytes: nothing may crash, every field must
// come out as well-formed UTF-8, and the records read must survive a write-and-read round trip.
#include "platform/UnicodeText.h"
#include "text/CSV.h"
#include "workbook/CorvalenError.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Corvalen;

namespace {

using Records = std::vector<std::vector<std::string>>;

Records read(std::string_view text, std::uint8_t delimiter, std::size_t maxField) {
    Records out;
    CSV::readRecords(text, delimiter, maxField, [] { return false; }, [&](const CSVRecord& record) {
        if (record.size() > record.fieldCount()) std::abort();
        for (std::string_view field : record)
            if (!UnicodeText::isValidUTF8(field)) std::abort();
        out.push_back(record.toStrings());
    });
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)CSV::detectDialect(bytes);

    // Detected dialect, then one given encoding and delimiter chosen by the input's first byte.
    std::optional<TextEncoding> given;
    std::optional<std::uint8_t> delimiter;
    if (size > 0) {
        given = allTextEncodings[data[0] % allTextEncodings.size()];
        delimiter = data[0] >= 0x80 ? std::optional<std::uint8_t>(data[size - 1]) : std::nullopt;
    }
    for (int pass = 0; pass < 2; ++pass) {
        const CSV::ResolvedText resolved =
            pass == 0 ? CSV::resolveDialect(bytes, std::nullopt, std::nullopt) : CSV::resolveDialect(bytes, given, delimiter);
        if (resolved.rejected && !resolved.text.empty()) std::abort();
        const std::uint8_t d = resolved.dialect.delimiter;
        Records records;
        try {
            records = read(resolved.text, d, 4096);
        } catch (const CorvalenError&) {
            continue; // an overlong field
        }
        std::size_t fromText = 0;
        for (const auto& record : records)
            if (fromText > 0 || std::any_of(record.begin(), record.end(), [](const std::string& f) { return !f.empty(); }))
                ++fromText;
        if (CSV::countRecords(resolved.text, d, 4096, {}) != fromText) std::abort();
        // Written back with the field writer, the same records read again. A record of one empty
        // field is written as an empty line and comes back empty.
        if (d == '"' || d == '\r' || d == '\n') continue;
        std::string written;
        for (auto& record : records) {
            if (record.size() == 1 && record[0].empty()) record.clear();
            for (std::size_t i = 0; i < record.size(); ++i) {
                if (i > 0) written += static_cast<char>(d);
                CSV::appendField(record[i], d, written);
            }
            written += "\r\n";
        }
        if (read(written, d, 1 << 20) != records) std::abort();
        // Text survives every Unicode encoding unchanged.
        const std::string text = UnicodeText::repairUTF8(resolved.text);
        for (TextEncoding e : {TextEncoding::utf16BE, TextEncoding::utf32LE})
            if (CSV::decodeToUTF8(CSV::encode(text, e).bytes, e) != text) std::abort();
        (void)CSV::encode(text, given.value_or(TextEncoding::macRoman));
    }
    return 0;
}
