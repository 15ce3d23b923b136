/*
 * Connects a FaultInjection object to the FileCalls fault hook through one file-level pointer. The
 * constructor makes itself the active instance and installs the hook, and the destructor removes
 * both. For each call the hook logs it, runs before, and returns the configured error number, or 0
 * when none is set.
 */
#include "support/FaultInjection.h"

namespace Corvalen::TestSupport {

namespace {

FaultInjection* active = nullptr;

int hook(FileCalls::Call call, const std::filesystem::path& path) {
    if (!active) return 0;
    active->calls.push_back(call);
    if (active->before) active->before(call, path);
    const auto it = active->errors.find(call);
    return it == active->errors.end() ? 0 : it->second;
}

} // namespace

FaultInjection::FaultInjection(std::map<FileCalls::Call, int> errors) : errors(std::move(errors)) {
    active = this;
    FileCalls::setFaultHook(&hook);
}

FaultInjection::~FaultInjection() {
    FileCalls::setFaultHook(nullptr);
    active = nullptr;
}

} // namespace Corvalen::TestSupport
