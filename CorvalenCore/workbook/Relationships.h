#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

struct Relationship {
    std::string id;
    std::string type;   // the relationship type URI
    std::string target; // as written
    bool external = false;
    std::optional<std::string> part; // the target resolved against the holding part; none when external

    friend bool operator==(const Relationship&, const Relationship&) = default;
};

// The relationships of one part, in document order (or the order added).
struct Relationships {
    std::vector<Relationship> items;

    // `basePart` is the part that holds the relationships ("" for the package root). Throws what
    // XML parsing throws, under `label`.
    static Relationships parse(std::string_view bytes, const std::string& label, std::string_view basePart);

    const Relationship* withId(std::string_view id) const;
    const Relationship* first(std::string_view type) const;
    std::vector<Relationship> ofType(std::string_view type) const;

    // Appends a relationship and returns its Id: the preferred Id when it is free, else the first
    // free "rIdN" from N = count + 1.
    std::string add(std::string_view type, std::string_view target, bool external,
                    std::optional<std::string_view> preferredId, std::string_view basePart);

    // A complete relationships part.
    std::string xml() const;

    friend bool operator==(const Relationships&, const Relationships&) = default;
};

} // namespace Corvalen
