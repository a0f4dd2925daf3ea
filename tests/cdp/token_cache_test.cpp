#include <gtest/gtest.h>

#include "cdp/token_cache.h"
#include "support/helpers.h"

namespace sembrani::cdp {
namespace {

TEST(TokenCache, EntryIsGivenOnlyWhileMoreThanFifteenSecondsRemain) {
  const std::int64_t now = 1'800'000'000;
  const Clock clock = testing::fixed_clock(now);
  struct Case {
    std::optional<std::int64_t> access_exp;
    bool given;
  };
  for (auto c : {Case{now + 15, false}, Case{now + 16, true}, Case{now - 100, false},
                 Case{std::nullopt, true}}) {
    TokenMap map;
    token_cache_put(map, 9223, "tok", c.access_exp, std::nullopt);
    EXPECT_EQ(token_cache_get(map, 9223, clock).has_value(), c.given)
        << (c.access_exp ? *c.access_exp - now : -1);
    // A lookup never removes what it refuses.
    EXPECT_EQ(map.with([](const auto& entries) { return entries.size(); }), 1u);
  }
}

TEST(TokenCache, PutReplacesWholeEntriesButIgnoresEmptyTokens) {
  Clock clock;
  TokenMap map;
  EXPECT_FALSE(token_cache_get(map, 1, clock));
  token_cache_put(map, 1, "old", std::nullopt, 50);
  token_cache_put(map, 1, "", std::nullopt, std::nullopt);
  EXPECT_EQ(token_cache_get(map, 1, clock)->access_token, "old");
  token_cache_put(map, 1, "new", std::nullopt, std::nullopt);
  auto e = token_cache_get(map, 1, clock);
  EXPECT_EQ(e->access_token, "new");
  EXPECT_EQ(e->refresh_exp, std::nullopt);
  token_cache_remove(map, 1);
  token_cache_remove(map, 2);
  EXPECT_FALSE(token_cache_get(map, 1, clock));
}

}  // namespace
}  // namespace sembrani::cdp
