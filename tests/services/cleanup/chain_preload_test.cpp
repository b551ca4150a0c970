// The start-up loading of the chain's tables changes when they are built, never what a take
// gives: a take running while the loading is under way gets the same text as one after it.
#include "services/cleanup/chain_preload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "dictionary_database.h"
#include "services/cleanup/postprocess.h"

namespace ferrowhistle::cleanup::testing {
namespace {

class ChainPreload : public DictionaryDatabase {
 protected:
  std::string take(std::string_view text) {
    return postprocess_transcript(std::string(text), caches_, slot_, "insurance", PostprocessOptions{},
                                  kDictationRunLabel, true)
        .text;
  }
};

constexpr std::string_view kTake =
    "dear anna comma the adjustor inspected the roof on tuesday period the claym is open";

TEST_F(ChainPreload, ATakeDuringTheLoadingGivesTheTextOfATakeAfterIt) {
  add(term_row("user-1", "adjuster", {"adjustor"}));
  add(term_row("user-2", "claim", {"claym"}));
  const std::shared_future<void> loaded = preload_chain_tables(caches_, slot_, std::string("insurance"));
  auto during = std::async(std::launch::async, [&] { return take(kTake); });
  const std::string first = during.get();
  ASSERT_EQ(loaded.wait_for(std::chrono::minutes(2)), std::future_status::ready);
  EXPECT_TRUE(caches_.preloaded_terms.built());
  EXPECT_EQ(first, take(kTake));
  EXPECT_NE(first.find("adjuster"), std::string::npos) << first;
}

TEST_F(ChainPreload, NoEditionAndNoDatabaseStillFinish) {
  slot_ = std::make_shared<DatabaseSlot::element_type>(nullptr);
  EXPECT_EQ(preload_chain_tables(caches_, slot_, std::nullopt).wait_for(std::chrono::minutes(2)),
            std::future_status::ready);
}

}  // namespace
}  // namespace ferrowhistle::cleanup::testing
