#include "renaksi/paced_writes.h"

#include <fmt/format.h>

#include "jobs/jobs.h"

namespace sembrani::renaksi {

void WriteTally::failed(std::string message) {
  ++fail;
  errors.push_back(std::move(message));
}

json WriteTally::reply() const {
  json first = json::array();
  for (std::size_t i = 0; i < errors.size() && i < kTallyErrors; ++i) first.push_back(errors[i]);
  return {{"ok", true},
          {"results", {{"ok", ok}, {"skip", skip}, {"fail", fail}, {"errors", std::move(first)}}}};
}

void run_paced_writes(const PacedEnv& env, const std::vector<PacedWrite>& writes,
                      bool pause_after_failure, WriteTally& tally) {
  for (std::size_t i = 0; i < writes.size(); ++i) {
    if (env.clock.mono() - env.started >= kPacedWriteBudget) {
      std::size_t left = writes.size() - i;
      tally.fail += static_cast<std::int64_t>(left) - 1;
      tally.failed(fmt::format(fmt::runtime(kPacedBudgetSpent),
                               std::chrono::seconds(kPacedWriteBudget).count(), left));
      return;
    }
    auto result = writes[i]();
    if (result)
      ++tally.ok;
    else
      tally.failed(result.error().message);
    if (result || pause_after_failure)
      jobs::random_delay(env.sleeper, env.random, kPacedPauseMinMs, kPacedPauseMaxMs);
  }
}

}  // namespace sembrani::renaksi
