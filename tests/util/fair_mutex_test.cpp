// The mutex that lets its waiters in by the order they came, and a holder that takes it again at
// once behind them.
#include "util/fair_mutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "support/eventually.h"
#include "util/guarded.h"

namespace ferrowhistle {
namespace {

TEST(FairMutex, WaitersGoInTheOrderTheyCameAndAHolderAgainGoesBehindThem) {
  Guarded<std::vector<char>, FairMutex> order;
  std::vector<std::thread> waiters;
  {
    auto held = order.lock();
    EXPECT_FALSE(order.try_lock().has_value());
    for (const char name : {'a', 'b', 'c'}) {
      const auto before = order.waiting();
      waiters.emplace_back([&order, name] { order.lock()->push_back(name); });
      ASSERT_TRUE(testing::eventually([&] { return order.waiting() == before + 1; })) << name;
    }
  }
  // The first holder takes it again at once: after those waiting already.
  order.lock()->push_back('h');
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(order.get(), (std::vector<char>{'a', 'b', 'c', 'h'}));
  EXPECT_EQ(order.waiting(), 0u);
  EXPECT_TRUE(order.try_lock().has_value());
}

}  // namespace
}  // namespace ferrowhistle
