#pragma once
// The help of each tool: an introduction, titled sections and the tool's main caveat. The texts
// are constants of the application.
#include "model/Tool.h"

#include <QtCore/QString>

#include <utility>
#include <vector>

namespace Corvalen {

struct HelpContent {
    QString intro;
    std::vector<std::pair<QString, QString>> sections; // title, text; in display order
    QString note;

    static HelpContent forTool(Tool tool);
};

// The two notes every tool's help ends with.
QString helpPrivacyText();

} // namespace Corvalen
