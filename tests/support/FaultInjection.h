#pragma once

#include "platform/FileCalls.h"

#include <filesystem>
#include <functional>
#include <map>
#include <vector>

namespace Corvalen::TestSupport {

// While alive, file calls fail with the given error numbers; every call is logged in order.
// `before` runs first for each call (to change the file system at that moment).
class FaultInjection {
public:
    explicit FaultInjection(std::map<FileCalls::Call, int> errors = {});
    ~FaultInjection();
    FaultInjection(const FaultInjection&) = delete;
    FaultInjection& operator=(const FaultInjection&) = delete;

    std::map<FileCalls::Call, int> errors;
    std::function<void(FileCalls::Call, const std::filesystem::path&)> before;
    std::vector<FileCalls::Call> calls;
};

} // namespace Corvalen::TestSupport
