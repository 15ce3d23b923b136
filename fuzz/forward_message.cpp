// A message on the running instance's socket, of arbitrary bytes: it is refused, or every path it
// gives is absolute and not empty, and encoding them gives the message back.

#include "interface/shell/ForwardMessage.h"

#include <cstdint>
#include <cstdlib>

using namespace Corvalen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray message(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto paths = decodeForward(message);
    if (!paths) return 0;
    if (paths->size() > maxForwardPaths) std::abort();
    for (const auto& path : *paths)
        if (path.empty() || path.native().front() != '/' || path.native().find('\0') != std::string::npos) std::abort();
    if (encodeForward(*paths) != message) std::abort();
    return 0;
}
