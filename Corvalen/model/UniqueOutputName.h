#pragma once
// The name a run would really give a file, next to the names already in the output folder.
#include <set>
#include <string>

namespace Corvalen {

// `name` itself when its lower-cased form is not in `taken` (lower-cased names); otherwise the name
// without its extension, " (n)" and the extension, for the first n from 2 whose result is free.
std::string uniqueOutputName(const std::string& name, const std::set<std::string>& taken);

} // namespace Corvalen
