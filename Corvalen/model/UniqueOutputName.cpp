#include "model/UniqueOutputName.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace Corvalen {
namespace {

// Lower-cased the way the output folder's names are: the root locale's full case mapping.
std::string lowerCased(const std::string& text) {
    std::string lowered;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
    return lowered;
}

} // namespace

std::string uniqueOutputName(const std::string& name, const std::set<std::string>& taken) {
    if (!taken.count(lowerCased(name))) return name;
    // A leading dot starts a hidden name, not an extension; a trailing dot has no extension after it.
    const auto dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    for (unsigned long long n = 2;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
        if (!taken.count(lowerCased(candidate))) return candidate;
    }
}

} // namespace Corvalen
