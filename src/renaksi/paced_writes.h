// What the two routes that write many evidence links inside one request share (bulk apply and
// the pull of suggestions): the tally they answer, the run of their writes one after the other
// with a random pause, within a stated time budget, and the send-history batch of the evidence
// records they create on indicators. A request that outlived the page's wait would still be
// writing while the user, told it failed, starts it again; so no write starts once the budget is
// spent, and the writes left are answered as failed with one message.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cdp/failure.h"
#include "db/storage.h"
#include "jobs/history.h"
#include "util/json.h"
#include "util/random.h"
#include "util/time.h"

namespace sembrani::renaksi {

// Counted on the monotonic clock from the start of the request's work; the route's bound is
// this plus one write (docs/architecture.md).
inline constexpr auto kPacedWriteBudget = std::chrono::seconds(120);
inline constexpr const char* kPacedBudgetSpent =
    "Batas waktu {} detik tercapai: {} penulisan belum dikerjakan. Jalankan lagi untuk "
    "melanjutkan.";
inline constexpr std::size_t kTallyErrors = 5;
inline constexpr std::uint64_t kPacedPauseMinMs = 220;
inline constexpr std::uint64_t kPacedPauseMaxMs = 480;

struct WriteTally {
  std::int64_t ok = 0;
  std::int64_t skip = 0;
  std::int64_t fail = 0;
  std::vector<std::string> errors;  // every failure message, in order

  void failed(std::string message);
  // {"ok": true, "results": {ok, skip, fail, errors: the first kTallyErrors messages}}.
  json reply() const;
};

// The clock, sleeper and random source of the pauses, and when the work began.
struct PacedEnv {
  const Clock& clock;
  const Sleeper& sleeper;
  const RandomSource& random;
  MonoTime started;
};

using PacedWrite = std::function<cdp::KinerjaResult<json>()>;

// Sends the writes in order, counting each into the tally. A pause of kPacedPauseMinMs to
// kPacedPauseMaxMs follows every success, and every failure too when pause_after_failure.
void run_paced_writes(const PacedEnv& env, const std::vector<PacedWrite>& writes,
                      bool pause_after_failure, WriteTally& tally);

inline constexpr const char* kBulkApplyBatchType = "eviden_bulk_apply";
inline constexpr const char* kBulkApplyBatchLabel = "Isi Massal Bukti Dukung ({} data)";
inline constexpr const char* kPullBatchType = "eviden_pull";
inline constexpr const char* kPullBatchLabel = "Tarik Bukti Dukung ({} data)";

// The batch of the evidence records one request creates on the indicators of one period (kind
// "eviden"), each recorded as soon as it is created, so the send history can remove them again.
// The request's other writes change fields of existing records and are not in it.
class EvidenceBatch {
 public:
  // type and label: one of the pairs above; the batch id is new, its time the request's start.
  EvidenceBatch(const db::Storage& storage, const Clock& clock, const std::string& account_id,
                const char* type, const char* label, std::string skp_id, std::string periode);

  // Runs one indicator-level evidence write and records the evidence its answer names (with the
  // item's bagian). A record that cannot be stored is said among the tally's messages (the write
  // itself counts as done: the evidence exists).
  PacedWrite add_indikator_eviden(cdp::CdpContext& ctx, std::int64_t port, json item,
                                  WriteTally& tally);

 private:
  jobs::BatchRecorder batch_;
  std::string skp_id_;
  std::string periode_;
};

}  // namespace sembrani::renaksi
