#pragma once

#include <functional>
#include <string>

namespace Corvalen {

// What every preview and run receives from its caller: where to report progress and how to
// learn that the user wants it to stop. Both are called from the engine's task, never the main
// thread, so they must be thread-safe and quick. A default RunControl reports nothing and never
// cancels.
struct RunControl {
    std::function<void(double fraction, const std::string& text)> progress = [](double, const std::string&) {};
    std::function<bool()> isCancelled = [] { return false; };
};

} // namespace Corvalen
