/*
 * Builds the names that outputs are saved under. sanitizedBaseName turns unsafe characters into
 * "_", trims full stops and white space at both ends, and cuts the name to maxBaseNameBytes on a
 * grapheme boundary. finalBase drops an extension that the base already ends with, and
 * freeFileName appends " (n)" until the isFree callback accepts the name. The file also checks the
 * folder path length, forms the key that taken names are compared by, and makes journalled
 * temporary paths.
 */
#include "output/OutputFiles.h"

#include "output/RunJournal.h"
#include "platform/RandomUUID.h"
#include "platform/UnicodeText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace Corvalen::OutputFiles {

namespace fs = std::filesystem;

namespace {

// Encodes one scalar as UTF-8 into a 4-byte buffer. U8_APPEND sets error for a value that is not a
// valid code point, and nothing is appended then.
void appendScalar(std::string& out, char32_t scalar) {
    char buffer[4];
    std::int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, 4, static_cast<UChar32>(scalar), error);
    if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

// Full stops, spaces, and the white space and line ends of Unicode (category Z, U+000A–U+000D,
// U+0085).
bool trimmed(UChar32 c) {
    // The ASCII line ends and U+0085 are tested directly, because u_charType puts them in the
    // control category, not among the separators.
    if (c == '.' || c == ' ' || (c >= 0x0A && c <= 0x0D) || c == 0x85) return true;
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

} // namespace

// The characters that common file systems reserve, and every C0 control, become "_"; "a:b" becomes
// "a_b". Everything else is kept as its UTF-8 bytes.
std::string safeCharacter(char32_t scalar) {
    switch (scalar) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return "_";
    default:
        break;
    }
    if (scalar < 0x20) return "_";
    std::string out;
    appendScalar(out, scalar);
    return out;
}

std::string sanitizedBaseName(const std::string& text, const std::string& fallback) {
    // A name is bytes: an ill-formed sequence stays as it is (it is never one of the unsafe
    // characters), so two inputs that differ only there keep different output names.
    std::string mapped;
    mapped.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c;
        // U8_NEXT moves i past the sequence it read; an ill-formed sequence sets c below zero.
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            mapped.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        else
            mapped += safeCharacter(static_cast<char32_t>(c));
    }

    // Trim whole scalars at both ends.
    const auto* m = reinterpret_cast<const std::uint8_t*>(mapped.data());
    const auto size = static_cast<std::int32_t>(mapped.size());
    std::int32_t start = 0;
    while (start < size) {
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(m, next, size, c);
        if (!trimmed(c)) break;
        start = next;
    }
    std::int32_t stop = size;
    while (stop > start) {
        std::int32_t previous = stop;
        UChar32 c;
        // U8_PREV steps previous back by one whole scalar from the end.
        U8_PREV(m, 0, previous, c);
        if (!trimmed(c)) break;
        stop = previous;
    }
    std::string result = mapped.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(stop - start));
    // A name that trims to nothing, such as " .. ", takes the fallback.
    if (result.empty()) return fallback;

    if (result.size() > maxBaseNameBytes) {
        // The longest run of whole grapheme clusters that fits; no trim afterwards.
        std::size_t low = 0;
        std::size_t high = UnicodeText::graphemeCount(result);
        while (low < high) {
            // middle rounds up, so low = middle always makes progress and the search ends. It
            // finds the largest grapheme count whose prefix fits in maxBaseNameBytes.
            const std::size_t middle = low + (high - low + 1) / 2;
            if (UnicodeText::graphemePrefixBytes(result, middle) <= maxBaseNameBytes)
                low = middle;
            else
                high = middle - 1;
        }
        // Because there is no trim after the cut, the shortened name may end in a space or a full
        // stop.
        result.resize(UnicodeText::graphemePrefixBytes(result, low));
    }
    return result;
}

namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The base a commit uses: sanitised, without a doubled extension ("Report.xlsx" + "xlsx").
std::string finalBase(const std::string& base, const std::string& ext) {
    std::string b = sanitizedBaseName(base, fallbackBaseName);
    const std::size_t extCharacters = UnicodeText::graphemeCount(ext);
    const std::size_t baseCharacters = UnicodeText::graphemeCount(b);
    // Compared in lowercase, so "Report.XLSX" matches ext "xlsx". The base must hold more
    // graphemes than the extension and its dot, so some name remains: "Report.xlsx" has 11
    // graphemes, and 11 − 4 − 1 = 6 are kept, giving "Report".
    if (endsWith(UnicodeText::lowercased(b), "." + UnicodeText::lowercased(ext)) && baseCharacters > extCharacters + 1) {
        const std::size_t keep = UnicodeText::graphemePrefixBytes(b, baseCharacters - extCharacters - 1);
        // Sanitised again, so a space or full stop left before the removed extension, as in
        // "Report .xlsx", is trimmed off.
        b = sanitizedBaseName(b.substr(0, keep), fallbackBaseName);
    }
    return b;
}

} // namespace

std::string freeFileName(const std::string& base, const std::string& ext, FunctionRef<bool(const std::string&)> isFree) {
    const std::string b = finalBase(base, ext);
    std::string name = b + "." + ext;
    // Tries "b.ext", then "b (2).ext", "b (3).ext" and so on, until isFree accepts one.
    for (std::uint64_t n = 2; !isFree(name); ++n) name = b + " (" + std::to_string(n) + ")." + ext;
    return name;
}

std::string fileName(const std::string& base, const std::string& ext) {
    // A predicate that accepts every name, so the result is the plain name without a number.
    return freeFileName(base, ext, [](const std::string&) { return true; });
}

std::optional<Sentences::Reason> pathLengthProblem(const fs::path& folder) {
    std::string path = folder.string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The folder's byte length plus pathRuleExtraBytes, the room kept for a file name, must stay
    // below pathRuleLimit.
    if (path.size() + pathRuleExtraBytes >= pathRuleLimit)
        return Sentences::Reason{"The folder path is too long to save files into.",
                                 "Choose a folder closer to the top of the disk."};
    return std::nullopt;
}

std::string takenNameKey(const std::string& fileName) {
    // Text that is not valid UTF-8 is lowercased in ASCII only; all other bytes stay as they are.
    if (UnicodeText::isValidUTF8(fileName)) return UnicodeText::caseInsensitiveKey(fileName);
    std::string key = fileName;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

fs::path temporaryURL(const fs::path& folder) {
    std::error_code ec;
    fs::path absoluteFolder = fs::absolute(folder, ec);
    // A fresh UUID for each call. The name matches the pattern that sweepStale removes, and it is
    // journalled before it is returned.
    const fs::path url = (ec ? folder : absoluteFolder) / (".corvalen-" + RandomUUID::newText() + ".partial");
    RunJournal::noteTemp(url);
    return url;
}

} // namespace Corvalen::OutputFiles
