/*
 * Classifies what a sheet copy leaves out and words it for the user. hyperlinkDropReason trims a
 * hyperlink target and keeps it only when it is an http, https or mailto link, or a bare host
 * name; any other target yields a phrase naming why it goes. droppedPartPhrase maps a relationship
 * type to such a phrase, and notCopiedMessage turns a phrase into note text. isNoted compares a
 * transform's feature name with the kinds already noted, matching also through notes that read the
 * same.
 */
#include "output/LeftBehind.h"

#include "workbook/RelType.h"

namespace Corvalen::LeftBehind {

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiAlnum(char c) { return isAsciiLetter(c) || isAsciiDigit(c); }

// Only A-Z change; every other byte, including those of UTF-8 sequences, passes through.
std::string lowerASCII(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// White space and line ends at both ends: ASCII ones, NEL, no-break space and the Unicode spaces
// and separators U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
std::size_t spaceLengthAt(std::string_view s, std::size_t i, bool backwards) {
    // A single byte is a space when it is a blank or one of tab, line feed, vertical tab, form
    // feed or carriage return. Longer pieces are compared with the listed multi-byte sequences and
    // the U+2000 range.
    auto isSpace = [](std::string_view piece) {
        if (piece.size() == 1) {
            const char c = piece[0];
            return c == ' ' || (c >= '\t' && c <= '\r');
        }
        static constexpr std::string_view multi[] = {
            "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
            "\xE2\x81\x9F", "\xE3\x80\x80"};
        for (std::string_view m : multi)
            if (piece == m) return true;
        // U+2000-U+200A
        return piece.size() == 3 && piece[0] == '\xE2' && piece[1] == '\x80' &&
               static_cast<unsigned char>(piece[2]) >= 0x80 && static_cast<unsigned char>(piece[2]) <= 0x8A;
    };
    // Tries pieces of 1, 2 and 3 bytes starting at i (or, backwards, ending at i) and returns the
    // length of the first that is a space, or 0. A piece that would run past either end of s is
    // not tried.
    for (std::size_t len = 1; len <= 3; ++len) {
        if (backwards ? i < len : i + len > s.size()) break;
        const std::string_view piece = backwards ? s.substr(i - len, len) : s.substr(i, len);
        if (isSpace(piece)) return len;
    }
    return 0;
}

std::string_view trimmed(std::string_view s) {
    // Strips whole space sequences from the front, then from the back, until a non-space remains
    // or s is empty.
    std::size_t n;
    while (!s.empty() && (n = spaceLengthAt(s, 0, false)) > 0) s.remove_prefix(n);
    while (!s.empty() && (n = spaceLengthAt(s, s.size(), true)) > 0) s.remove_suffix(n);
    return s;
}

// ^[A-Za-z0-9][A-Za-z0-9.-]*\.[A-Za-z]{2,}([/?#].*)?$ with "." not matching a line break.
bool isBareHost(std::string_view t) {
    // The host runs to the first /, ? or #, or to the end, so any rest begins with one of them.
    const std::size_t hostEnd = std::min(t.find_first_of("/?#"), t.size());
    const std::string_view host = t.substr(0, hostEnd);
    if (host.empty() || !isAsciiAlnum(host[0])) return false;
    for (char c : host)
        if (!isAsciiAlnum(c) && c != '.' && c != '-') return false;
    // The label after the last dot must be at least two ASCII letters: "a.b.co" passes, while
    // "a.b.c" and "host.12" fail.
    const std::size_t dot = host.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view last = host.substr(dot + 1);
    if (last.size() < 2) return false;
    for (char c : last)
        if (!isAsciiLetter(c)) return false;
    const std::string_view rest = t.substr(hostEnd);
    // The path, query or fragment may hold any byte except a line break, whether a single-byte CR
    // or LF or one of the listed multi-byte breaks.
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '\n' || c == '\r') return false;
        if (rest.substr(i).starts_with("\xC2\x85") || rest.substr(i).starts_with("\xE2\x80\xA8") ||
            rest.substr(i).starts_with("\xE2\x80\xA9"))
            return false;
    }
    return true;
}

} // namespace

const std::set<std::string, std::less<>>& fileLinkExtensions() {
    static const std::set<std::string, std::less<>> extensions = {
        "pdf", "doc", "docx", "docm", "xls", "xlsx", "xlsm", "xlsb", "csv", "txt", "rtf", "ppt", "pptx",
        "pptm", "rar", "7z", "gz", "tar", "dmg", "exe", "msi", "bat", "cmd", "scr", "js", "vbs", "ps1",
        "jar", "png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "svg", "mp3", "mp4", "avi", "wav", "html",
        "htm", "xml", "json", "log", "odt", "ods", "lnk", "zip", "mov"};
    return extensions;
}

std::optional<std::string> hyperlinkDropReason(std::string_view target) {
    const std::string_view t = trimmed(target);
    std::size_t i = 0;
    while (i < t.size() && (isAsciiAlnum(t[i]) || t[i] == '+' || t[i] == '-' || t[i] == '.')) ++i;
    if (i > 0 && isAsciiLetter(t[0]) && i < t.size() && t[i] == ':') {
        const std::string scheme = lowerASCII(t.substr(0, i));
        // The scheme is compared case-insensitively. Every other scheme is dropped under its own
        // name, as in "links that start with ftp:".
        if (scheme == "http" || scheme == "https" || scheme == "mailto") return std::nullopt;
        return "links that start with " + scheme + ":";
    }
    // Without a scheme, anything that is not a bare host, such as a relative path, counts as a
    // file link.
    if (!isBareHost(t)) return "links to files and folders";
    const std::string host = lowerASCII(t.substr(0, std::min(t.find_first_of("/?#"), t.size())));
    std::string_view lastPiece;
    std::string_view rest = host;
    // Keeps the last non-empty dot-separated label of the host, e.g. "pdf" for "report.pdf".
    while (!rest.empty()) {
        const std::size_t dot = rest.find('.');
        const std::string_view piece = rest.substr(0, dot);
        if (!piece.empty()) lastPiece = piece;
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    if (fileLinkExtensions().contains(lastPiece) && !host.starts_with("www.")) return "links to files and folders";
    return std::nullopt;
}

std::string droppedPartPhrase(std::string_view type) {
    // Exact types are checked before the substring tests, and the substring tests run in this
    // order, so a type containing both "slicer" and "timeline" reads as slicers.
    if (type == RelType::pivotTable) return "pivot tables";
    if (type == RelType::printerSettings) return "printer settings";
    if (type == RelType::threadedComment || type == RelType::person) return "threaded comments (the plain notes were kept)";
    if (type == RelType::oleObject || type == RelType::package) return "embedded objects";
    // Excel writes an ActiveX control's relationship as control, a form control's as ctrlProp.
    if (type == RelType::activeXControl || type == RelType::control || type == RelType::ctrlProp) return "form controls";
    if (type.find("slicer") != std::string_view::npos) return "slicers";
    if (type.find("timeline") != std::string_view::npos) return "timelines";
    if (type.find("customProperty") != std::string_view::npos) return "custom properties";
    const std::size_t slash = type.rfind('/');
    // Any other type is named by its text after the last slash, or by the whole type if it has no
    // slash.
    return "a part of type " + std::string(slash == std::string_view::npos ? type : type.substr(slash + 1));
}

std::string notCopiedMessage(std::string_view phrase) {
    if (phrase == "printer settings") return "Printer settings were not copied (paper size and margins are kept).";
    if (phrase == "embedded objects")
        return "Embedded objects on this sheet were not copied. Insert them again in Excel if you still need them.";
    if (phrase == "form controls")
        return "Form controls (buttons, check boxes) on this sheet were not copied. Add them again in Excel if you "
               "still need them.";
    if (phrase == "slicers" || phrase == "timelines")
        return "Slicers and timelines were not copied. Add them again in Excel after recreating the pivot or table.";
    if (phrase == "images and charts") return "Images and charts on this sheet were not copied.";
    if (phrase == "a table (kept as a plain range)")
        return "Tables on this sheet became plain ranges. Cell formatting is kept; table features (filter buttons, "
               "banded styles, formulas that use column names) are not.";
    // Threaded comments get no note; an empty result means none is written.
    if (phrase.starts_with("threaded comments")) return {};
    // "links that " is 11 characters, so the note keeps "start with <scheme>:", giving "Hyperlinks
    // that start with ftp: were not copied, ...".
    if (phrase.starts_with("links that start with"))
        return "Hyperlinks that " + std::string(phrase.substr(11)) +
               " were not copied, because they can open local files or other programs. Only web and mail links are "
               "kept.";
    // Every other phrase, such as "links to files and folders" or "pivot tables", becomes a
    // generic note.
    return "Not copied: " + std::string(phrase) + ".";
}

bool isNoted(std::string_view feature, const std::set<std::string>& notedKinds) {
    // With nothing noted yet, no feature can be covered.
    if (notedKinds.empty()) return false;
    auto noted = [&](std::string_view kind) { return notedKinds.contains(std::string(kind)); };
    // The transform's names for what the copier calls by its relationship.
    if (feature == "embedded objects or form controls") return noted("embedded objects") || noted("form controls");
    if (feature == "a drawing part") return noted("images and charts");
    if (feature == "an object whose parts could not be copied") return noted("custom properties");
    if (noted(feature)) return true;
    // Kinds that share one note (slicers and timelines).
    const std::string message = notCopiedMessage(feature);
    for (const std::string& kind : notedKinds)
        if (!message.empty() && notCopiedMessage(kind) == message) return true;
    return false;
}

} // namespace Corvalen::LeftBehind
