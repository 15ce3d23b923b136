#pragma once

#include <string>

namespace Corvalen {

// One attribute: the qualified name as written (prefix included) and its decoded value.
struct XAttr {
    std::string name;
    std::string value;

    friend bool operator==(const XAttr&, const XAttr&) = default;
};

} // namespace Corvalen
