#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Corvalen {

// The table of "[Content_Types].xml": Default elements by extension, Override elements by part.
struct ContentTypes {
    std::map<std::string, std::string> defaults;  // lower-cased extension (no dot) -> content type
    std::map<std::string, std::string> overrides; // part name without a leading "/" -> content type

    // Throws what XML parsing throws, under `label`.
    static ContentTypes parse(std::string_view bytes, const std::string& label);

    // The override for the part (exact, else the first matching without regard to case), else the
    // default for its extension, else nothing.
    std::optional<std::string> contentType(std::string_view partName) const;

    // A complete "[Content_Types].xml": defaults, then overrides, each sorted by key.
    static std::string xml(const std::map<std::string, std::string>& defaults,
                           const std::map<std::string, std::string>& overrides);

    friend bool operator==(const ContentTypes&, const ContentTypes&) = default;
};

} // namespace Corvalen
