#pragma once

#include <string>
#include <string_view>

namespace Corvalen {

// Outside text (file and part names, sheet names, parser details) as a sentence for the user can
// show it: every control character (U+0000 to U+001F, U+007F to U+009F) and every ill-formed UTF-8
// sequence becomes U+FFFD, so a name never breaks a line, hides text or garbles what follows.
std::string visibleText(std::string_view text);

} // namespace Corvalen
