#pragma once

// What the Find and Replace tests share.

#include "tools/find/FindOptions.h"

#include <string>

namespace Corvalen::FindTesting {

// Options that find `find` and put `replace` in its place, every other choice left as it is.
inline FindOptions opts(std::string find, std::string replace) {
    FindOptions o;
    o.find = std::move(find);
    o.replace = std::move(replace);
    return o;
}

} // namespace Corvalen::FindTesting
