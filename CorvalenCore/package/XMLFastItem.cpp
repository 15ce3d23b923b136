#include "package/XMLPushParser.h"
#include "package/XMLBytes.h"

#include "platform/UnicodeText.h"

#include <cstring>

namespace Corvalen {

// The shared-string item fast path: reads the <si><t>text</t></si> that writers put in nearly
// every item in one pass straight from the bytes, and answers `no` for every other shape, which
// the ordinary events then carry. It never fails.

namespace {

// Text the ordinary path hands over as written: valid UTF-8 without CR (it repairs the one and
// normalises the other).
bool keptAsWritten(std::string_view s) {
    using namespace XMLBytes;
    const char* p = s.data();
    const std::size_t n = s.size();
    std::uint64_t found = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t w = load64(p + i);
        found |= (w & highs) | hasByte(w, '\r');
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c == '\r') return false;
        found |= c & 0x80;
    }
    if (found == 0) return true;
    return std::memchr(p, '\r', n) == nullptr && UnicodeText::isValidUTF8(s);
}

} // namespace

XMLPushParser::FastResult XMLPushParser::fastItem(const char* b, std::size_t n, std::size_t i, std::size_t& end) {
    static const XAttr preserve[1] = {{"xml:space", "preserve"}};
    std::size_t p = i + 4; // past "<si>"
    if (const Step s = expect(b, n, p, "<t"); s != Step::ok) return s == Step::more ? FastResult::more : FastResult::no;
    p += 2;
    if (p >= n) return FastResult::more;
    bool preserved = false;
    if (b[p] == '>') {
        ++p;
    } else {
        if (const Step s = expect(b, n, p, " xml:space=\"preserve\">"); s != Step::ok)
            return s == Step::more ? FastResult::more : FastResult::no;
        p += 22;
        preserved = true;
    }
    const std::size_t textEnd = findByte(b, p, n, '<');
    if (textEnd == n) return FastResult::more;
    if (const Step s = expect(b, n, textEnd, "</t></si>"); s != Step::ok)
        return s == Step::more ? FastResult::more : FastResult::no;
    const std::string_view text(b + p, textEnd - p);
    if (!keptAsWritten(text)) return FastResult::no;
    end = textEnd + 9;
    fastItems(text, preserved ? std::span<const XAttr>(preserve) : std::span<const XAttr>());
    return FastResult::read;
}

} // namespace Corvalen
