// One run-journal line of arbitrary bytes: only UTF-8 text decodes; a line that decodes encodes
// again, to a line that decodes to the same entry.

#include "output/RunJournal.h"
#include "platform/UnicodeText.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace Corvalen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto entry = RunJournal::decode(line);
    if (!entry) return 0;
    if (!UnicodeText::isValidUTF8(line)) std::abort();
    const auto encoded = RunJournal::encode(*entry);
    if (!encoded || encoded->find('\n') != std::string::npos) std::abort();
    if (RunJournal::decode(*encoded) != entry) std::abort();
    return 0;
}
