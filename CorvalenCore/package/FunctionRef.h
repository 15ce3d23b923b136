#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace Corvalen {

template <class Signature>
class FunctionRef;

// A non-owning reference to a callable, for hot paths (one indirect call, no allocation).
// It binds only to lvalues, so a temporary lambda cannot be stored and left dangling; a function
// taking a FunctionRef parameter may still be called with a lambda written in place.
template <class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    FunctionRef() = default;

    template <class F>
        requires(!std::is_same_v<std::remove_cv_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
    FunctionRef(F& callable) noexcept
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          call_([](void* object, Args... args) -> R {
              return (*static_cast<F*>(object))(std::forward<Args>(args)...);
          }) {}

    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && !std::is_lvalue_reference_v<F>)
    FunctionRef(F&&) = delete;

    explicit operator bool() const noexcept { return call_ != nullptr; }

    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    void* object_ = nullptr;
    R (*call_)(void*, Args...) = nullptr;
};

} // namespace Corvalen
