// Dialect detection and record reading of arbitrary bytes: nothing may crash, every field must
// come out as well-formed UTF-8, the records must match those of a plain byte-at-a-time reader of
// the same rules, and they must survive a write-and-read round trip.
#include "platform/UnicodeText.h"
#include "text/CSV.h"
#include "base/CorvalenError.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <string>
#include <vector>

using namespace Corvalen;

namespace {

using Records = std::vector<std::vector<std::string>>;
// Per record: how many fields it has, and whether any holds text.
using Shapes = std::vector<std::pair<std::size_t, bool>>;

Records read(std::string_view text, std::uint8_t delimiter, std::size_t maxField, Shapes* shapes = nullptr) {
    Records out;
    CSV::readRecords(text, delimiter, maxField, [] { return false; }, [&](const CSVRecord& record) {
        if (record.size() > record.fieldCount()) std::abort();
        for (std::string_view field : record)
            if (!UnicodeText::isValidUTF8(field)) std::abort();
        out.push_back(record.toStrings());
        if (shapes) shapes->emplace_back(record.fieldCount(), record.hasNonEmptyField());
    });
    return out;
}

// The same rules a byte at a time; none when a field is longer than `maxField` after undoubling.
std::optional<std::pair<Records, Shapes>> plainRead(std::string_view t, char d, std::size_t maxField) {
    Records records;
    Shapes shapes;
    const std::size_t n = t.size();
    std::size_t i = 0;
    while (i < n) {
        std::vector<std::string> fields;
        std::size_t count = 0;
        bool nonEmpty = false;
        bool started = false;
        for (;;) {
            std::string f;
            if (i < n && t[i] == '"') {
                started = true;
                for (++i; i < n; ++i) {
                    if (t[i] != '"') {
                        f += t[i];
                    } else if (i + 1 < n && t[i + 1] == '"') {
                        f += '"';
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                }
            }
            while (i < n && t[i] != d && t[i] != '\r' && t[i] != '\n') f += t[i++];
            if (f.size() > maxField) return std::nullopt;
            const bool last = i == n;
            const bool delimiter = !last && t[i] == d;
            if (delimiter || started || !f.empty() || count > 0) {
                ++count;
                nonEmpty = nonEmpty || !f.empty();
                if (fields.size() < CSV::maxStoredFields) fields.push_back(UnicodeText::repairUTF8(f));
            }
            if (last) break;
            const char c = t[i++];
            if (delimiter) {
                started = true;
                continue;
            }
            if (c == '\r' && i < n && t[i] == '\n') ++i;
            break;
        }
        records.push_back(std::move(fields));
        shapes.emplace_back(count, nonEmpty);
    }
    return std::make_pair(std::move(records), std::move(shapes));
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
        // No NUL character reaches a field.
        if (resolved.text.find('\0') != std::string::npos) std::abort();
        const std::uint8_t d = resolved.dialect.delimiter;
        const auto plain = plainRead(resolved.text, static_cast<char>(d), 4096);
        Records records;
        Shapes shapes;
        try {
            records = read(resolved.text, d, 4096, &shapes);
        } catch (const CorvalenError&) {
            if (plain) std::abort();
            continue; // an overlong field
        }
        if (!plain || plain->first != records || plain->second != shapes) std::abort();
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
