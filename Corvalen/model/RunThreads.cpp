#include "model/RunThreads.h"

#include <QtCore/QCoreApplication>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Corvalen::RunThreads {

namespace {

// As long as a quit waits for a cancelled run.
constexpr std::chrono::seconds runsEndWait{10};

struct RunRegistry {
    std::mutex lock;
    std::condition_variable ended;
    std::unordered_map<std::uint64_t, SharedCancelFlag> working; // by run thread
    std::uint64_t lastID = 0;
    bool endHooked = false; // the end of the application object will wait for the runs
};

// Never destroyed: a thread's last step may come while the process destroys its static objects.
RunRegistry& runRegistry() {
    static RunRegistry* registry = new RunRegistry;
    return *registry;
}

void runThreadEnded(std::uint64_t id) {
    RunRegistry& registry = runRegistry();
    {
        std::lock_guard guard(registry.lock);
        registry.working.erase(id);
    }
    registry.ended.notify_all();
}

// Called by the application object's destructor, before it and the static objects go.
void endOfApplicationWithRuns() {
    {
        std::lock_guard guard(runRegistry().lock);
        runRegistry().endHooked = false;
    }
    if (cancelAndWait(runsEndWait)) return;
    // Whatever goes next may be in the run's hands; its journal lets the next launch clean up.
    std::fputs("A run did not stop before Corvalen ended; the next start removes what it left.\n", stderr);
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

} // namespace

void start(SharedCancelFlag flag, std::function<void()> work) {
    RunRegistry& registry = runRegistry();
    std::uint64_t id = 0;
    {
        std::lock_guard guard(registry.lock);
        id = ++registry.lastID;
        registry.working.emplace(id, std::move(flag));
        if (!std::exchange(registry.endHooked, true)) qAddPostRoutine(endOfApplicationWithRuns);
    }
    std::thread([id, work = std::move(work)]() mutable {
        std::function<void()> task = std::exchange(work, nullptr);
        task();
        // What the work holds goes before the run counts as ended.
        task = nullptr;
        runThreadEnded(id);
    }).detach();
}

bool cancelAndWait(std::chrono::milliseconds limit) {
    RunRegistry& registry = runRegistry();
    std::vector<SharedCancelFlag> flags;
    {
        std::lock_guard guard(registry.lock);
        for (const auto& [id, flag] : registry.working) flags.push_back(flag);
    }
    // Each flag under its own lock alone, as everywhere else.
    for (const auto& flag : flags) flag->set();
    std::unique_lock guard(registry.lock);
    return registry.ended.wait_for(guard, limit, [&] { return registry.working.empty(); });
}

} // namespace Corvalen::RunThreads
