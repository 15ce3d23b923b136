#include "package/XMLPushParser.h"
#include "package/XMLBytes.h"

#include "platform/UnicodeText.h"

#include <bit>
#include <cstring>

namespace Corvalen {

// The shared-string item fast path: reads the <si><t>text</t></si> that writers put in nearly
// every item in one pass straight from the bytes, and answers `no` for every other shape, which
// the ordinary events then carry. It never fails.

namespace {

// The first "<" at or after p, or n, in one pass with the check of the text before it: whether
// the ordinary path hands that text over as written, as valid UTF-8 without CR (it repairs the one
// and normalises the other).
std::size_t textEnd(const char* b, std::size_t p, std::size_t n, bool& asWritten) {
    using namespace XMLBytes;
    const std::size_t from = p;
    std::uint64_t found = 0;
    std::size_t end = n;
    for (; p + 8 <= n; p += 8) {
        const std::uint64_t w = load64(b + p);
        const std::uint64_t special = (w & highs) | hasByte(w, '\r');
        if (const std::uint64_t lt = hasByte(w, '<')) {
            // The lowest hit is exact; the bits below it are the bytes before the "<".
            found |= special & ((lt & (~lt + 1)) - 1);
            end = p + static_cast<std::size_t>(std::countr_zero(lt) >> 3);
            break;
        }
        found |= special;
    }
    if (end == n) {
        for (; p < n && b[p] != '<'; ++p) found |= static_cast<unsigned char>(b[p]) >= 0x80 || b[p] == '\r';
        end = p;
    }
    const std::string_view text(b + from, end - from);
    asWritten = found == 0 || (std::memchr(text.data(), '\r', text.size()) == nullptr && UnicodeText::isValidUTF8(text));
    return end;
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
    bool asWritten = false;
    const std::size_t close = textEnd(b, p, n, asWritten);
    if (close == n) return FastResult::more;
    if (const Step s = expect(b, n, close, "</t></si>"); s != Step::ok)
        return s == Step::more ? FastResult::more : FastResult::no;
    if (!asWritten) return FastResult::no;
    const std::string_view text(b + p, close - p);
    end = close + 9;
    fastItems(text, preserved ? std::span<const XAttr>(preserve) : std::span<const XAttr>());
    return FastResult::read;
}

} // namespace Corvalen
