#include "package/XMLPushParser.h"

namespace Corvalen {

// The worksheet cell fast path. Until it reads cells, every cell arrives as ordinary events.
XMLPushParser::FastResult XMLPushParser::fastCell(const char* bytes, std::size_t n, std::size_t i, std::size_t& end) {
    (void)bytes;
    (void)n;
    (void)i;
    (void)end;
    return FastResult::no;
}

} // namespace Corvalen
