/*
 * Checks a callable wrapper that cannot be left empty: most of the checks are made by the
 * compiler, and one test calls through it.
 */
#include "util/required_hook.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>

namespace ferrowhistle {
namespace {

struct Record {
  int number;
  RequiredHook<void()> hook;
};

// What makes a record with a hook left out fail to compile rather than fail when called.
static_assert(!std::is_default_constructible_v<RequiredHook<void()>>);
static_assert(!std::is_constructible_v<RequiredHook<void()>, std::nullptr_t>);
// A function pointer may be null at run time, so its type alone is enough to refuse it.
static_assert(!std::is_constructible_v<RequiredHook<void()>, void (*)()>);
static_assert(!std::is_constructible_v<RequiredHook<int()>, decltype([] {})>, "the result must fit");
// The initialiser depends on R, so one that does not compile makes the concept false instead of
// stopping the build.
template <class R>
concept FilledWithoutHook = requires {
  R{.number = 1};
};
template <class R>
concept FilledWithHook = requires {
  R{.number = 1, .hook = [] {}};
};
static_assert(!FilledWithoutHook<Record>);
static_assert(FilledWithHook<Record>);

TEST(RequiredHook, PassesArgumentsAndResultThrough) {
  auto owned = std::make_unique<std::string>("kept");
  // A unique_ptr cannot be copied, so this works only if the wrapper moves its arguments on to the
  // lambda.
  RequiredHook<std::string(std::unique_ptr<std::string>, int)> hook = [](std::unique_ptr<std::string> text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += *text;
    return out;
  };
  EXPECT_EQ(hook(std::move(owned), 2), "keptkept");
  EXPECT_EQ(hook.function()(std::make_unique<std::string>("a"), 3), "aaa");
}

}  // namespace
}  // namespace ferrowhistle
