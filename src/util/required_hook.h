#pragma once
// A callback a record cannot do without. It has no empty state: a record that leaves it out of its
// initialiser does not compile, where an empty std::function would fail only when called.
#include <functional>
#include <type_traits>
#include <utility>

namespace ferrowhistle {

// A lambda or another callable object; a pointer, which may be null, is not one.
template <class Function, class Result, class... Args>
concept HookBody =
    !std::is_pointer_v<std::remove_cvref_t<Function>> && std::is_invocable_r_v<Result, Function&, Args...>;

template <class Signature>
class RequiredHook;

template <class Result, class... Args>
class RequiredHook<Result(Args...)> {
 public:
  template <HookBody<Result, Args...> Function>
  RequiredHook(Function function)  // implicit: records fill it from a lambda
      : function_(std::move(function)) {}

  Result operator()(Args... args) const { return function_(std::forward<Args>(args)...); }

  // For an interface that keeps a std::function.
  const std::function<Result(Args...)>& function() const { return function_; }

 private:
  std::function<Result(Args...)> function_;
};

}  // namespace ferrowhistle
