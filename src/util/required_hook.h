#pragma once
// A callback a record cannot do without. It has no empty state: a record that leaves it out of its
// initialiser does not compile, where an empty std::function would fail only when called.
#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

namespace ferrowhistle {

template <class Signature>
class RequiredHook;

template <class Result, class... Args>
class RequiredHook<Result(Args...)> {
 public:
  // From a lambda or another callable object; a null pointer or nullptr is refused at compile time.
  template <class Function>
    requires(!std::same_as<std::remove_cvref_t<Function>, RequiredHook> &&
             !std::is_pointer_v<std::remove_cvref_t<Function>> && std::is_invocable_r_v<Result, Function&, Args...>)
  RequiredHook(Function function)  // implicit: records fill it from a lambda
      : function_(std::move(function)) {}

  Result operator()(Args... args) const { return function_(std::forward<Args>(args)...); }

  // For an interface that keeps a std::function.
  const std::function<Result(Args...)>& function() const { return function_; }

 private:
  std::function<Result(Args...)> function_;
};

}  // namespace ferrowhistle
