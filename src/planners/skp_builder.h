// The SKP builder: next year's SKP planned from this year's (a dry run that writes nothing), the
// pass-through of e-Kinerja's check of the cascade from the superior's RHKs, the job that
// creates the planned SKP with its RHKs, indikators and attachments (and submits it when asked),
// and the submission or withdrawal of an existing SKP. The job records the created SKP in a
// send-history batch as soon as it exists (kind "skp", whose delete skp/calls.cpp registers), so
// an undo deletes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "db/storage.h"
#include "http/reply.h"
#include "http/request.h"
#include "jobs/jobs.h"
#include "planners/context.h"
#include "util/json.h"

namespace sembrani::planners {

inline constexpr const char* kSkpBuilderJobType = "skp_builder";

inline constexpr const char* kBatalMustBeBoolean =
    "Nilai batal harus true atau false (bukan teks).";
inline constexpr const char* kSkpCreated = "SKP {} berhasil dibuat!";
inline constexpr const char* kSkpCreatedWithoutId =
    "SKP mungkin sudah dibuat di e-Kinerja, tetapi jawabannya tanpa ID: periksa daftar SKP "
    "sebelum mencoba lagi. Proses dihentikan.";
inline constexpr const char* kRhkCreated = "RHK dibuat: {}";
inline constexpr const char* kRhkCreatedWithoutId =
    "RHK mungkin sudah tersimpan di e-Kinerja, tetapi jawabannya tanpa ID: indikatornya tidak "
    "dikirim. Periksa RHK ini di e-Kinerja.";
inline constexpr const char* kRhkFailed = "Gagal RHK: {}";
inline constexpr const char* kIndikatorAdded = "  Indikator ditambahkan.";
inline constexpr const char* kIndikatorFailed = "  Gagal indikator: {}";
inline constexpr const char* kLampiranSaved = "Lampiran '{}' disimpan.";
inline constexpr const char* kLampiranFailed = "Gagal lampiran '{}': {}";
inline constexpr const char* kSkpSubmitted = "SKP berhasil diajukan ke atasan!";
inline constexpr const char* kSkpSubmitFailed = "Gagal ajukan SKP: {}";
inline constexpr const char* kBuilderBatchLabel = "SKP {} Builder";

// A target year as the preview accepts it: a whole number, or a text of decimal digits with an
// optional leading "+" or "-"; anything else none.
std::optional<std::int64_t> read_target_year(const json* value);

// The editable plan of a new SKP for target_year from the source's master view {info, kinerja}.
// Pure; never fails (members of unexpected types take their defaults).
json build_skp_builder_plan(const json& master, std::string_view src_skp_id,
                            std::int32_t target_year);

// The RHKs of the plan that are sent (all but objects whose `selected` is exactly false), and
// the job's step count for them with the submit flag.
json kept_rhks(const json& plan);
std::uint64_t skp_builder_total(const json& plan, const json& kept, bool submit);

struct SkpBuilderRun {
  std::string job_id;
  std::string account_id;
  std::int64_t port = 0;
  json plan;
  json kept;  // kept_rhks(plan)
  bool submit = false;
};

// The job body: profiles, the SKP, each kept RHK with its selected indikators, the attachments,
// the submission; every step counted and logged, a pause after each write; a cancel is seen
// before each RHK, indikator, attachment and the submission. Ends "error" when the SKP itself
// was not created (or its creation gave no id), else "done" or "cancelled"; the created SKP is
// in the job's batch from its creation on.
void run_skp_builder_job(const jobs::JobEnv& env, const db::Storage& storage, cdp::CdpContext& ctx,
                         const SkpBuilderRun& run);

// POST /api/skp-builder/preview {srcSkpId, targetYear}: {"plan": ...}.
http::Reply handle_skp_builder_preview(const PlannerContext& ctx, const http::Request& req);
// GET /api/skp-builder/diagnosa?skpId=: e-Kinerja's data unchanged.
http::Reply handle_skp_builder_diagnosa(const PlannerContext& ctx, const http::Request& req);
// POST /api/skp-builder/execute {plan, ajukanLangsung}: {"jobId"}.
http::Reply handle_skp_builder_execute(const PlannerContext& ctx, const http::Request& req);
// POST /api/skp-builder/ajukan {skpId, batal}: `batal` must be a boolean when present (400).
http::Reply handle_skp_builder_ajukan(const PlannerContext& ctx, const http::Request& req);

}  // namespace sembrani::planners
