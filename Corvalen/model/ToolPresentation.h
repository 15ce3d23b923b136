#pragma once
// How each tool is named and shown: its title, icon, one-line description and the verb on its Run
// button. The tool screen, the run bar, the previews, the menus and the help all read these.
#include "model/Tool.h"

#include <string_view>

namespace Corvalen {

struct ToolPresentation {
    std::string_view title;       // "Find and Replace"
    std::string_view symbol;      // the named icon, "magnifyingglass"
    std::string_view description; // one line for the screen header, the sidebar and the home screen
    std::string_view runTitle;    // the Run button's verb, "Replace"
};

const ToolPresentation& presentation(Tool tool);

inline std::string_view toolTitle(Tool tool) { return presentation(tool).title; }
inline std::string_view toolSymbol(Tool tool) { return presentation(tool).symbol; }
inline std::string_view toolDescription(Tool tool) { return presentation(tool).description; }
inline std::string_view runTitle(Tool tool) { return presentation(tool).runTitle; }

// The footnote under every tool screen's column.
std::string_view privacyNote();

} // namespace Corvalen
