// Output base names of arbitrary bytes: never empty, at most 120 bytes, nothing that names another
// folder or cannot stand in a file name, the bytes of ill-formed sequences kept.

#include "output/OutputFiles.h"
#include "platform/UnicodeText.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Corvalen;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string name = OutputFiles::sanitizedBaseName(text, "Untitled");
    require(!name.empty() && name.size() <= OutputFiles::maxBaseNameBytes);
    for (const char c : name) require(static_cast<unsigned char>(c) >= 0x20 && c != '/' && c != '\\' && c != ':');
    require(name.front() != '.' && name.front() != ' ');
    require(UnicodeText::isValidUTF8(name) || !UnicodeText::isValidUTF8(text));
    return 0;
}
