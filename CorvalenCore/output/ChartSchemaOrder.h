#pragma once

#include "package/XElement.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Corvalen::ChartSchema {

// The child order of one complex type of the chart schema: positions in schema order, each holding
// the local names that share it (the members of a choice or of a group inside a choice).
struct ContentModel {
    std::vector<std::vector<std::string_view>> positions;
    // Every listed name with the index of its position.
    std::unordered_map<std::string_view, std::uint32_t> places;
};

// Complex type name to its content model; built once, read-only afterwards.
const std::map<std::string_view, ContentModel, std::less<>>& contentModels();

// Complex type name to (child local name to the child's complex type): the children the
// normaliser descends into. Built once, read-only afterwards.
const std::map<std::string_view, std::map<std::string_view, std::string_view, std::less<>>, std::less<>>&
childTypes();

// Puts the children of `element` and of every typed descendant back into schema order and gives
// a series that has only an order child an idx child. True when anything changed. Names are
// matched by local name. An element that has to move children loses its text, comment and
// processing-instruction children; one already in order keeps them.
bool normalize(XElement& element, std::string_view type);

// The chart part normalised and written again, or none when it does not parse or would not be
// well-formed XML, its root is not a chartSpace, or nothing changed.
std::optional<std::string> normalizePart(std::string_view bytes);

} // namespace Corvalen::ChartSchema
