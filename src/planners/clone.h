// The quarter clone: a dry-run plan of copying one period's action plans, evidence links and
// realisations into another period of the same SKP (nothing is written), and the job that
// writes the plan as the user edited it, in three passes. Work results and indicators keep their
// ids across periods and are paired by them; action plans by their normalised description,
// evidence by its normalised link (collapse_whitespace). The created action plans and
// indicator-level evidence go into one send-history batch, each as soon as it is created (kinds
// "renaksi" and "eviden", whose deletes renaksi/calls.cpp registers), so an undo removes the copy
// also when the job never ended.
#pragma once

#include <cstdint>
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

inline constexpr const char* kCloneJobType = "clone_triwulan";
inline constexpr const char* kSkipRenaksiExists = "Sudah ada di periode tujuan";
inline constexpr const char* kSkipLinkExists = "Link sudah ada";
inline constexpr const char* kSkipRealisasiFilled = "Realisasi sudah terisi";
inline constexpr const char* kReasonFromSource = "Dari periode sumber";
inline constexpr const char* kReasonManualDefault = "Pilihan manual default";

inline constexpr const char* kRenaksiCopied = "Rencana Aksi disalin: {}";
inline constexpr const char* kRenaksiCopiedWithoutId =
    "Rencana Aksi mungkin sudah tersimpan di e-Kinerja, tetapi jawabannya tanpa ID: tidak masuk "
    "riwayat kiriman dan tidak bisa dibatalkan dari sini. Periksa di e-Kinerja: {}";
inline constexpr const char* kRenaksiFailed = "Gagal Rencana Aksi: {}";
inline constexpr const char* kEvidenCopied = "Bukti dukung: {}";
inline constexpr const char* kEvidenIndikatorFailed = "Bukti dukung indikator gagal: {}";
inline constexpr const char* kRealisasiCopied = "Realisasi disalin.";
inline constexpr const char* kRealisasiFailed = "Gagal realisasi: {}";
inline constexpr const char* kCloneBatchLabel = "Salin Triwulan ({} data)";

// The four reads a plan is built from: the action-plan reply and the period detail of each side.
struct CloneReads {
  json src_renaksi;
  json src_eviden;
  json dst_renaksi;
  json dst_eviden;
};

// The four reads at the same time; the failure of the first read that failed, in the order of
// CloneReads, when any did.
cdp::KinerjaResult<CloneReads> read_clone_sources(cdp::CdpContext& ctx, std::int64_t port,
                                                  std::string_view skp_id,
                                                  std::string_view src_periode,
                                                  std::string_view dst_periode);

// The plan from the reads: {skpId, srcPeriode, dstPeriode, srcNama, dstNama, dstModeHarian,
// dstDeadline, dstPenilaianId, items, summary}. `opts` is {overrideLink, overrideEvidenName,
// defaultTrajectory} (not an object: none). Pure; never fails.
json build_clone_plan(const CloneReads& reads, std::string_view skp_id,
                      std::string_view src_periode, std::string_view dst_periode, const json& opts);

struct CloneRun {
  std::string job_id;
  std::string account_id;
  std::int64_t port = 0;
  std::string skp_id;
  std::string dst_periode;
  json dst_penilaian_id;
  json items;
  bool renaksi = true, eviden = true, realisasi = true;
  std::string eviden_target = "both";  // "indikator", "renaksi" or "both"
};

// Rows the job writes: those of the enabled passes that are not objects with `selected` exactly
// false or `skip` exactly true.
std::uint64_t clone_total(const CloneRun& run);

// The job body: action plans, then evidence, then realisations, one write at a time with a pause
// after each; rows out of scope only raise skipCount.
void run_clone_job(const jobs::JobEnv& env, const db::Storage& storage, cdp::CdpContext& ctx,
                   const CloneRun& run);

// POST /api/clone/preview {skpId, srcPeriode, dstPeriode, opts}: {"plan": ...}.
http::Reply handle_clone_preview(const PlannerContext& ctx, const http::Request& req);
// POST /api/clone/execute {skpId, dstPeriode, dstPenilaianId, items, cloneRenaksi, cloneEviden,
// cloneRealisasi, evidenTarget}: {"jobId"}.
http::Reply handle_clone_execute(const PlannerContext& ctx, const http::Request& req);

}  // namespace sembrani::planners
