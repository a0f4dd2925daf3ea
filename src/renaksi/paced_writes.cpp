#include "renaksi/paced_writes.h"

#include <fmt/format.h>

#include "jobs/jobs.h"
#include "jobs/reporter.h"
#include "renaksi/calls.h"
#include "renaksi/eviden.h"
#include "util/ids.h"

namespace sembrani::renaksi {

namespace {
constexpr const char* kDefaultBagian = "individu";
}  // namespace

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

EvidenceBatch::EvidenceBatch(const db::Storage& storage, const Clock& clock,
                             const std::string& account_id, const char* type, const char* label,
                             std::string skp_id, std::string periode)
    : batch_(storage, {make_id("batch", clock), account_id, type, rfc3339(clock.wall()),
                       [label](std::size_t n) { return fmt::format(fmt::runtime(label), n); }}),
      skp_id_(std::move(skp_id)),
      periode_(std::move(periode)) {}

PacedWrite EvidenceBatch::add_indikator_eviden(cdp::CdpContext& ctx, std::int64_t port, json item,
                                               WriteTally& tally) {
  return [this, &ctx, port, item = std::move(item), &tally]() -> cdp::KinerjaResult<json> {
    auto added = renaksi::add_indikator_eviden(ctx, port, skp_id_, periode_, item);
    if (!added) return added;
    if (auto id = jobs::created_record_id(member(*added, "id"))) {
      std::string bagian = text_of(item, "bagian").value_or(kDefaultBagian);
      if (Status saved = batch_.add(eviden_batch_record(*id, skp_id_, periode_, bagian)); !saved)
        tally.errors.push_back(fmt::format(jobs::kBatchNotSaved, saved.error()));
    }
    return added;
  };
}

}  // namespace sembrani::renaksi
