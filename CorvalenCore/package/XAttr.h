#pragma once

#include <string>

namespace Corvalen {

// One attribute of an element: the qualified name as written and the value
// (entities already decoded when it comes from the push parser).
struct XAttr {
    std::string name;
    std::string value;

    friend bool operator==(const XAttr&, const XAttr&) = default;
};

} // namespace Corvalen
