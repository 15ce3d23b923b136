#pragma once
// The flag by which the main thread asks a background task to stop. It is never set back: each
// run, preview or folder search gets a fresh one.
#include <memory>
#include <mutex>

namespace Corvalen {

class CancelFlag {
public:
    void set() {
        std::lock_guard guard(lock_);
        flag_ = true;
    }
    bool isSet() const {
        std::lock_guard guard(lock_);
        return flag_;
    }

private:
    mutable std::mutex lock_;
    bool flag_ = false;
};

using SharedCancelFlag = std::shared_ptr<CancelFlag>;

inline SharedCancelFlag freshCancelFlag() { return std::make_shared<CancelFlag>(); }

} // namespace Corvalen
