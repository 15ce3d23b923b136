#include "text/CSVDialect.h"

#include "text/CSVEncoding.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Corvalen::CSV {

namespace {

constexpr std::size_t nulSampleBytes = 1'048'576;
constexpr std::size_t delimiterScanBytes = 262'144;
constexpr std::size_t delimiterScanRecords = 50;
constexpr std::size_t dialectSampleBytes = 1'048'576;
constexpr std::array<std::uint8_t, 4> candidates = {',', ';', '\t', '|'};

// Score of one candidate over the scanned range, or a negative value when it does not qualify.
double delimiterScore(std::string_view range, char candidate) {
    std::array<std::size_t, delimiterScanRecords> counts{};
    std::size_t collected = 0;
    bool inQuotes = false;
    std::size_t fields = 1;
    bool content = false;
    bool stopped = false;
    const std::size_t n = range.size();

    const auto endRecord = [&] {
        if (content || fields >= 2) counts[collected++] = fields;
        fields = 1;
        content = false;
    };

    for (std::size_t i = 0; i < n;) {
        if (collected == delimiterScanRecords) {
            stopped = true;
            break;
        }
        const char c = range[i];
        if (inQuotes) {
            if (c == '"') {
                if (i + 1 < n && range[i + 1] == '"') {
                    i += 2;
                    continue;
                }
                inQuotes = false;
            }
            ++i;
        } else if (c == '"') {
            inQuotes = true;
            ++i;
        } else if (c == candidate) {
            ++fields;
            content = true;
            ++i;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < n && range[i + 1] == '\n') ++i;
            ++i;
            endRecord();
        } else {
            content = true;
            ++i;
        }
    }
    if (!stopped && collected == 0 && fields >= 2) counts[collected++] = fields;
    if (collected == 0) return -1.0;

    // The most frequent field count; between equally frequent counts, the larger.
    std::size_t mode = 0, frequency = 0;
    for (std::size_t a = 0; a < collected; ++a) {
        std::size_t times = 0;
        for (std::size_t b = 0; b < collected; ++b) times += counts[b] == counts[a];
        if (times > frequency || (times == frequency && counts[a] > mode)) {
            mode = counts[a];
            frequency = times;
        }
    }
    if (mode < 2) return -1.0;
    return static_cast<double>(std::min<std::size_t>(mode, 20)) * 0.01 +
           (static_cast<double>(frequency) / static_cast<double>(collected)) * 10.0;
}

// The wide encoding whose NUL pattern the sample shows, if any. A UTF-32 unit always has a NUL
// top byte, and its third byte is NUL for every character below U+10000. UTF-16 puts a NUL into
// every character below U+0100, on one side; characters such as U+4E00 put one on the other
// side, so that side need only be the clearly smaller one.
std::optional<TextEncoding> wideEncoding(std::string_view sample) {
    const std::size_t n = sample.size();
    if (n < 4) return std::nullopt;
    std::array<std::size_t, 4> nuls{}; // by offset modulo 4
    for (const char* p = sample.data(), *end = p + n; (p = static_cast<const char*>(std::memchr(p, 0, end - p)));
         ++p)
        ++nuls[static_cast<std::size_t>(p - sample.data()) % 4];
    const std::size_t even = nuls[0] + nuls[2], odd = nuls[1] + nuls[3];
    if (even == 0 && 4 * odd > n) return TextEncoding::utf16LE;
    if (odd == 0 && 4 * even > n) return TextEncoding::utf16BE;
    const auto slots = [n](std::size_t k) { return (n - k + 3) / 4; }; // offsets below n with this remainder
    if (nuls[3] == slots(3) && 4 * nuls[2] > slots(2)) return TextEncoding::utf32LE;
    if (nuls[0] == slots(0) && 4 * nuls[1] > slots(1)) return TextEncoding::utf32BE;
    // Text made mostly of characters from U+0100 up has fewer NULs: an eighth of the sample will
    // do once there are enough of them to tell a pattern from a stray NUL or two.
    const auto mostly = [n](std::size_t side, std::size_t other) {
        return 2 * other < side && (4 * side > n || (8 * side > n && side >= 16));
    };
    if (mostly(odd, even)) return TextEncoding::utf16LE;
    if (mostly(even, odd)) return TextEncoding::utf16BE;
    return std::nullopt;
}

} // namespace

std::string_view delimiterName(std::uint8_t delimiter) {
    switch (delimiter) {
    case '\t': return "tab";
    case ',': return "comma";
    case ';': return "semicolon";
    case '|': return "pipe";
    default: return "custom";
    }
}

std::optional<SepLine> parseSepLine(std::string_view utf8) {
    if (utf8.size() < 6 || !utf8.starts_with("sep=")) return std::nullopt;
    const auto delimiter = static_cast<std::uint8_t>(utf8[4]);
    if (std::find(candidates.begin(), candidates.end(), delimiter) == candidates.end()) return std::nullopt;
    if (utf8[5] == '\n') return SepLine{delimiter, 6};
    if (utf8[5] == '\r') return SepLine{delimiter, utf8.size() >= 7 && utf8[6] == '\n' ? std::size_t{7} : std::size_t{6}};
    return std::nullopt;
}

TextEncoding detectEncoding(std::string_view data) {
    if (data.starts_with("\xEF\xBB\xBF")) return TextEncoding::utf8BOM;
    if (data.starts_with(std::string_view("\0\0\xFE\xFF", 4))) return TextEncoding::utf32BE;
    if (data.starts_with(std::string_view("\xFF\xFE\0\0", 4))) return TextEncoding::utf32LE;
    if (data.starts_with("\xFF\xFE")) return TextEncoding::utf16LE;
    if (data.starts_with("\xFE\xFF")) return TextEncoding::utf16BE;

    if (const auto wide = wideEncoding(data.substr(0, std::min(data.size(), nulSampleBytes)))) return *wide;
    if (isValidUTF8(data)) return TextEncoding::utf8;
    return TextEncoding::windows1252;
}

std::uint8_t detectDelimiter(std::string_view utf8) {
    const std::string_view range = utf8.substr(0, std::min(utf8.size(), delimiterScanBytes));
    double bestScore = -1.0;
    std::uint8_t best = ',';
    for (std::uint8_t candidate : candidates) {
        const double score = delimiterScore(range, static_cast<char>(candidate));
        if (score < 0) continue;
        if (score > bestScore + 1e-9) {
            bestScore = score;
            best = candidate;
        }
    }
    return best;
}

CSVDialect detectDialect(std::string_view data) {
    CSVDialect dialect;
    dialect.encoding = detectEncoding(data);
    const std::string text = decodeToUTF8(data.substr(0, std::min(data.size(), dialectSampleBytes)), dialect.encoding);
    dialect.delimiter = detectDelimiter(text);
    return dialect;
}

ResolvedText resolveDialect(std::string data, std::optional<TextEncoding> encoding,
                            std::optional<std::uint8_t> delimiter) {
    ResolvedText resolved;
    resolved.dialect.encoding = encoding ? *encoding : detectEncoding(data);
    std::optional<std::string> text = decodeToUTF8OrReject(std::move(data), resolved.dialect.encoding);
    // A NUL character is no cell text: bytes that decode to one are in another encoding, or are
    // no text at all, and are refused like bytes the decoder rejects.
    resolved.rejected = !text || std::memchr(text->data(), 0, text->size()) != nullptr;
    if (!resolved.rejected) resolved.text = std::move(*text);
    // Detection calls text UTF-8 only when all of it is well-formed, and the decoders of the other
    // encodings write well-formed text; UTF-8 that was named, or marked, was not checked.
    const TextEncoding chosen = resolved.dialect.encoding;
    resolved.validUTF8 = !resolved.rejected && ((!encoding && chosen == TextEncoding::utf8) ||
                                                (chosen != TextEncoding::utf8 && chosen != TextEncoding::utf8BOM));
    if (const auto sep = parseSepLine(resolved.text)) {
        resolved.text.erase(0, sep->length);
        resolved.sepLine = true;
        resolved.dialect.delimiter = delimiter ? *delimiter : sep->delimiter;
    } else {
        resolved.dialect.delimiter = delimiter ? *delimiter : detectDelimiter(resolved.text);
    }
    return resolved;
}

} // namespace Corvalen::CSV
