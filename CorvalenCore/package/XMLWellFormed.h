#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Corvalen::XML {

// The strict reading of a document that the engine is about to write: why it is not well-formed
// XML 1.0 with namespaces in UTF-8, or none when every XML reader can open it. The push parser
// is lenient (it takes any bytes as names and leaves text unchecked), so a part rebuilt from a
// damaged source is checked here before it goes out. A document type declaration counts as a
// fault: the engine never writes one. Faults are short lower-case clauses.
std::optional<std::string> wellFormednessFault(std::string_view document);

} // namespace Corvalen::XML
