#include "planners/clone.h"

#include <fmt/format.h>

#include <future>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/accounts.h"
#include "generator/target.h"
#include "jobs/reporter.h"
#include "planners/common.h"
#include "renaksi/calls.h"
#include "renaksi/eviden.h"
#include "renaksi/realisasi.h"
#include "renaksi/writes.h"
#include "route/kit.h"
#include "skp/read_model.h"
#include "util/text.h"

namespace sembrani::planners {

namespace {

constexpr const char* kDefaultBagian = "individu";
constexpr const char* kDefaultEvidenName = "Bukti dukung";
constexpr const char* kDefaultTrajectory = "auto";
constexpr std::uint64_t kPauseMin = 220, kPauseMax = 480;
constexpr std::size_t kRenaksiLogChars = 50;

const json& empty_object() {
  static const json v = json::object();
  return v;
}
const json& empty_list() {
  static const json v = json::array();
  return v;
}

const json& as_object(const json& v) {
  return v.is_object() ? v : empty_object();
}
const json& list_or_empty(const json& obj, std::string_view key) {
  const json* v = list_of(obj, key);
  return v ? *v : empty_list();
}
// A text as it is, any other JSON value as its compact JSON text (3 gives "3", true "true").
std::string text_or_json_text(const json& v) {
  return v.is_string() ? v.get<std::string>() : dump_compact(v);
}

// Object elements by their text rhk_id; the later of two with the same id wins.
std::unordered_map<std::string, const json*> index_by_rhk(const json& list) {
  std::unordered_map<std::string, const json*> out;
  for (const auto& e : list)
    if (auto id = text_of(e, "rhk_id")) out[*id] = &e;
  return out;
}

const json* lookup(const std::unordered_map<std::string, const json*>& index,
                   const std::string& key) {
  auto it = index.find(key);
  return it == index.end() ? nullptr : it->second;
}

std::string period_name(const json& renaksi_reply, std::string_view fallback) {
  const json* info = obj_of(renaksi_reply, "info");
  const json* period = info ? obj_of(*info, "infoPeriode") : nullptr;
  auto name = period ? text_of(*period, "periode") : std::nullopt;
  return name ? *name : std::string(fallback);
}

struct Options {
  std::string link;
  std::string name;
  std::string trajectory = kDefaultTrajectory;
};

Options read_options(const json& opts) {
  Options o;
  if (!opts.is_object()) return o;
  o.link = trim(text_of(opts, "overrideLink").value_or(""));
  o.name = trim(text_of(opts, "overrideEvidenName").value_or(""));
  o.trajectory = text_of(opts, "defaultTrajectory").value_or(kDefaultTrajectory);
  return o;
}

struct Summary {
  std::uint64_t renaksi_new = 0, renaksi_skip = 0, eviden_new = 0, eviden_skip = 0,
                realisasi_new = 0, realisasi_skip = 0;
};

json skip_reason(bool skip, const char* reason) {
  return skip ? json(reason) : json(nullptr);
}

struct ItemBuilder {
  const Options& opts;
  bool harian;
  const json& penilaian_id;
  Summary& summary;

  json item(const json& element, const std::unordered_map<std::string, const json*>& dr,
            const std::unordered_map<std::string, const json*>& ks,
            const std::unordered_map<std::string, const json*>& kd) {
    const json& g = as_object(element);
    std::string rhk_id = text_of(g, "rhk_id").value_or("");
    std::string bagian = text_of(g, "bagian").value_or(kDefaultBagian);
    const json* d = lookup(dr, rhk_id);
    const json* sk = lookup(ks, rhk_id);
    const json* dk = lookup(kd, rhk_id);

    const json* indicators = d ? list_of(*d, "indikators") : nullptr;
    if (!indicators) indicators = list_of(g, "indikators");
    const json* first = indicators && !indicators->empty() ? &indicators->front() : nullptr;
    std::string first_target = first ? text_of(*first, "target").value_or("") : "";
    std::string satuan_default = generator::parse_target_with_unit(first_target).unit;

    // Source plans: the work result's own, then those of each of its indicators.
    std::vector<json> sources;
    for (const auto& p : list_or_empty(g, "rencana_aksi")) sources.push_back(p);
    for (const auto& ind : list_or_empty(g, "indikators"))
      for (const auto& p : list_or_empty(ind, "rencana_aksi")) {
        json plan = p;
        if (plan.is_object() && !plan.contains("skp_indikator_id"))
          plan["skp_indikator_id"] = copy_or_null(ind, "id");
        sources.push_back(std::move(plan));
      }

    std::unordered_set<std::string> dst_descriptions;
    json existing = json::array();
    if (d) {
      std::set<std::string> listed;
      auto add_dst = [&](const json& p) {
        dst_descriptions.insert(collapse_whitespace(text_of(p, "deskripsi").value_or("")));
        auto id = text_of(p, "id");
        if (id && listed.insert(*id).second)
          existing.push_back({{"id", *id}, {"bagian", text_of(*d, "bagian").value_or(bagian)}});
      };
      for (const auto& p : list_or_empty(*d, "rencana_aksi")) add_dst(p);
      for (const auto& ind : list_or_empty(*d, "indikators"))
        for (const auto& p : list_or_empty(ind, "rencana_aksi")) add_dst(p);
    }

    json renaksi_rows = json::array();
    for (const auto& p : sources)
      renaksi_rows.push_back(
          renaksi_row(p, rhk_id, bagian, first, satuan_default, dst_descriptions));

    return {{"rhk_id", rhk_id},
            {"bagian", bagian},
            {"jenis", text_of(g, "jenis").value_or("utama")},
            {"rhk", text_of(g, "rhk").value_or("")},
            {"indikator_default", first ? text_of(*first, "indikator").value_or("") : ""},
            {"target_default", first_target},
            {"satuan_default", satuan_default},
            {"existingDstRenaksis", std::move(existing)},
            {"renaksiPlan", std::move(renaksi_rows)},
            {"evidenPlan", eviden_rows(sk, dk, bagian, first)},
            {"realisasiPlan", realisasi_rows(sk, dk, bagian)}};
  }

  json renaksi_row(const json& p, const std::string& rhk_id, const std::string& bagian,
                   const json* first, const std::string& satuan_default,
                   const std::unordered_set<std::string>& dst_descriptions) {
    std::string deskripsi = text_of(p, "deskripsi").value_or("");
    bool skip = dst_descriptions.contains(collapse_whitespace(deskripsi));
    json indikator = nullptr;
    if (auto own = text_of(p, "skp_indikator_id"))
      indikator = *own;
    else if (first)
      indikator = json_from_optional_text(text_of(*first, "id"));
    std::string target = "1";
    if (const json* t = member(p, "target_renaksi"))
      target = text_or_json_text(*t);
    else if (const json* t2 = member(p, "target"))
      target = text_or_json_text(*t2);
    std::string satuan = text_of(p, "satuan_renaksi").value_or(satuan_default);

    json is_trajectory = nullptr;
    std::string reason;
    const json* own_mode = member(p, "is_trajectory");
    if (own_mode && !own_mode->is_null()) {
      is_trajectory = text_or_json_text(*own_mode);
      reason = kReasonFromSource;
    } else if (harian && opts.trajectory == kDefaultTrajectory) {
      json advice = generator::recommend_trajectory_mode(target, satuan, deskripsi);
      is_trajectory = copy_or_null(advice, "is_trajectory");
      reason = text_of(advice, "reason").value_or("");
    } else if (harian) {
      is_trajectory = opts.trajectory;
      reason = kReasonManualDefault;
    }
    (skip ? summary.renaksi_skip : summary.renaksi_new) += 1;
    return {{"src_id", copy_or_null(p, "id")},
            {"bagian", bagian},
            {"skp_rhk_id", rhk_id},
            {"skp_indikator_id", indikator},
            {"deskripsi", deskripsi},
            {"target", target},
            {"target_renaksi", target},
            {"satuan_renaksi", satuan},
            {"is_trajectory", is_trajectory},
            {"trajectory_reason", reason},
            {"skip", skip},
            {"reason", skip_reason(skip, kSkipRenaksiExists)}};
  }

  json eviden_rows(const json* sk, const json* dk, const std::string& bagian, const json* first) {
    json rows = json::array();
    if (!sk) return rows;
    std::unordered_set<std::string> dst_links;
    if (dk)
      for (const auto& e : skp::flatten_skp_items(json::array({*dk})))
        dst_links.insert(collapse_whitespace(text_of(e, "bukti_eviden").value_or("")));
    std::unordered_set<std::string> seen;
    for (const auto& e : skp::flatten_skp_items(json::array({*sk}))) {
      std::string link = !opts.link.empty() ? opts.link : text_of(e, "bukti_eviden").value_or("");
      std::string name =
          !opts.name.empty() ? opts.name : text_of(e, "eviden").value_or(kDefaultEvidenName);
      if (link.empty()) continue;
      std::string key = collapse_whitespace(link);
      if (!seen.insert(key).second) continue;
      json indikator = nullptr;
      if (const json* own = member(e, "skp_indikator_id"))
        indikator = *own;
      else if (first)
        indikator = copy_or_null(*first, "id");
      bool skip = dst_links.contains(key);
      (skip ? summary.eviden_skip : summary.eviden_new) += 1;
      rows.push_back({{"bagian", bagian},
                      {"skp_indikator_id", indikator},
                      {"eviden", name},
                      {"bukti_eviden", link},
                      {"skip", skip},
                      {"reason", skip_reason(skip, kSkipLinkExists)}});
    }
    return rows;
  }

  json realisasi_rows(const json* sk, const json* dk, const std::string& bagian) {
    json rows = json::array();
    if (!sk) return rows;
    auto realisation_text = [](const json& ind) -> std::optional<std::string> {
      const json* r = obj_of(ind, "realisasi");
      return r ? text_of(*r, "realisasi") : std::nullopt;
    };
    for (const auto& ind : list_or_empty(*sk, "indikators")) {
      auto real = realisation_text(ind);
      if (!real || trim(*real).empty()) continue;
      std::string id = text_of(ind, "id").value_or("");
      bool skip = false;
      if (dk)
        for (const auto& other : list_or_empty(*dk, "indikators"))
          if (text_of(other, "id") == id) {
            auto there = realisation_text(other);
            skip = there && !trim(*there).empty();
            break;
          }
      const json* r = obj_of(ind, "realisasi");
      (skip ? summary.realisasi_skip : summary.realisasi_new) += 1;
      rows.push_back({{"bagian", bagian},
                      {"skp_indikator_id", id},
                      {"skp_penilaian_id", penilaian_id},
                      {"realisasi", *real},
                      {"sumber_data", text_of(*r, "sumber_data").value_or("INTERNAL")},
                      {"skip", skip},
                      {"reason", skip_reason(skip, kSkipRealisasiFilled)}});
    }
    return rows;
  }
};

// A row the job writes: not an object whose `selected` is exactly false or `skip` exactly true.
bool in_scope(const json& row) {
  if (!row.is_object()) return true;
  const json* selected = member(row, "selected");
  const json* skip = member(row, "skip");
  if (selected && selected->is_boolean() && !selected->get<bool>()) return false;
  if (skip && skip->is_boolean() && skip->get<bool>()) return false;
  return true;
}

// The new action plan's id: the answer's `id`, else its rencana_aksi.id.
std::optional<std::string> new_renaksi_id(const json& answer) {
  if (const json* v = member(answer, "id")) return jobs::created_record_id(v);
  const json* plan = obj_of(answer, "rencana_aksi");
  return plan ? jobs::created_record_id(member(*plan, "id")) : std::nullopt;
}

bool flag_unless_false(const json& body, std::string_view key) {
  const json* v = member(body, key);
  return !(v && v->is_boolean() && !v->get<bool>());
}

// The destination's action plans (id, bagian) that take plan-level evidence, by work result.
using PlanTargets = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

// The plans the destination already has, from the plan's items.
PlanTargets existing_plan_targets(const json& items) {
  PlanTargets targets;
  for (const auto& item : items) {
    std::string k = text_of(item, "rhk_id").value_or("");
    for (const auto& e : list_or_empty(item, "existingDstRenaksis"))
      if (auto rid = text_of(e, "id"); rid && e.is_object())
        targets[k].emplace_back(*rid, text_of(e, "bagian").value_or(kDefaultBagian));
  }
  return targets;
}

// The job's three passes over the plan's items, one write at a time with a pause after each.
// Rows the user left out or the plan marked as already there are counted as skipped, never in
// `done`, which then never passes `total`. A cancel is seen before every row.
struct ClonePasses {
  jobs::JobReporter& report;
  cdp::CdpContext& ctx;
  const CloneRun& run;
  PlanTargets targets;  // grows with the plans the first pass creates

  void pause() { report.pause(kPauseMin, kPauseMax); }

  // Runs `write` on every row of `key` in scope, until a cancel.
  template <class Write>
  void each_row(const json& items, const char* key, Write&& write) {
    for (const auto& item : items) {
      for (const auto& row : list_or_empty(item, key)) {
        if (report.cancelled()) return;
        if (!in_scope(row)) {
          report.skip();
          continue;
        }
        write(item, row);
      }
    }
  }

  // The action plans; each created one is in the batch at once and takes the evidence of its
  // work result in the next pass.
  void copy_plans(const json& items) {
    each_row(items, "renaksiPlan", [&](const json& item, const json& row) {
      auto added = renaksi::add_rencana_aksi(ctx, run.port, run.skp_id, run.dst_periode, row);
      if (!added) {
        report.step(false, fmt::format(kRenaksiFailed, failure_text(added.error())));
      } else {
        std::string shown = take_chars(text_of(row, "deskripsi").value_or(""), kRenaksiLogChars);
        auto rid = new_renaksi_id(*added);
        report.step(true, fmt::format(kRenaksiCopied, shown));
        if (rid) {
          targets[text_of(item, "rhk_id").value_or("")].emplace_back(
              *rid, text_of(row, "bagian").value_or(kDefaultBagian));
          report.record(renaksi::renaksi_batch_record(*rid, run.skp_id, run.dst_periode));
        } else {
          report.log(jobs::kLogErr, fmt::format(kRenaksiCopiedWithoutId, shown));
        }
      }
      pause();
    });
  }

  // Each evidence row on its indicator (a record of the batch) and on every plan of its work
  // result, as the evidence target says; the row counts as written when any of those was.
  void copy_evidence(const json& items) {
    const bool to_indikator = run.eviden_target == "indikator" || run.eviden_target == "both";
    const bool to_renaksi = run.eviden_target == "renaksi" || run.eviden_target == "both";
    each_row(items, "evidenPlan", [&](const json& item, const json& row) {
      std::string name = text_of(row, "eviden").value_or("");
      bool written = false;
      if (to_indikator) {
        auto added = renaksi::add_indikator_eviden(ctx, run.port, run.skp_id, run.dst_periode, row);
        if (added) {
          written = true;
          if (auto eid = jobs::created_record_id(member(*added, "id")))
            report.record(
                renaksi::eviden_batch_record(*eid, run.skp_id, run.dst_periode,
                                             text_of(row, "bagian").value_or(kDefaultBagian)));
          else
            report.log(jobs::kLogErr, fmt::format(renaksi::kEvidenCreatedWithoutId, name));
        } else {
          report.log(jobs::kLogWarn,
                     fmt::format(kEvidenIndikatorFailed, failure_text(added.error())));
        }
        pause();
      }
      if (to_renaksi) {
        auto found = targets.find(text_of(item, "rhk_id").value_or(""));
        const auto plans = found == targets.end() ? PlanTargets::mapped_type{} : found->second;
        for (const auto& [plan_id, plan_bagian] : plans) {
          json small = {{"bagian", plan_bagian},
                        {"eviden", copy_or_null(row, "eviden")},
                        {"bukti_eviden", copy_or_null(row, "bukti_eviden")}};
          if (renaksi::add_renaksi_eviden(ctx, run.port, run.skp_id, run.dst_periode, plan_id,
                                          small))
            written = true;
          pause();
        }
      }
      report.step(written, fmt::format(kEvidenCopied, name), false,
                  written ? jobs::kLogOk : jobs::kLogWarn);
    });
  }

  // The realisations, with the destination's assessment id where the row has none.
  void copy_realisations(const json& items) {
    each_row(items, "realisasiPlan", [&](const json&, const json& row) {
      json payload = row;
      if (payload.is_object()) {
        const json* pid = member(payload, "skp_penilaian_id");
        if (!pid || pid->is_null()) payload["skp_penilaian_id"] = run.dst_penilaian_id;
      }
      auto put = renaksi::put_realisasi(ctx, run.port, run.skp_id, run.dst_periode,
                                        text_of(row, "skp_indikator_id").value_or(""), payload);
      report.step(put.has_value(), put ? std::string(kRealisasiCopied)
                                       : fmt::format(kRealisasiFailed, failure_text(put.error())));
      pause();
    });
  }
};

}  // namespace

cdp::KinerjaResult<CloneReads> read_clone_sources(cdp::CdpContext& ctx, std::int64_t port,
                                                  std::string_view skp_id,
                                                  std::string_view src_periode,
                                                  std::string_view dst_periode) {
  std::string skp(skp_id), src(src_periode), dst(dst_periode);
  // The runner is safe from any thread; three reads wait on their own threads meanwhile.
  auto src_eviden =
      std::async(std::launch::async, [&] { return skp::fetch_skp_eviden(ctx, port, skp, src); });
  auto dst_renaksi =
      std::async(std::launch::async, [&] { return skp::fetch_rencana_aksi(ctx, port, skp, dst); });
  auto dst_eviden =
      std::async(std::launch::async, [&] { return skp::fetch_skp_eviden(ctx, port, skp, dst); });
  auto src_renaksi = skp::fetch_rencana_aksi(ctx, port, skp, src);
  std::array<cdp::KinerjaResult<json>, 4> results = {std::move(src_renaksi), src_eviden.get(),
                                                     dst_renaksi.get(), dst_eviden.get()};
  for (auto& r : results)
    if (!r) return std::unexpected(std::move(r.error()));
  return CloneReads{std::move(*results[0]), std::move(*results[1]), std::move(*results[2]),
                    std::move(*results[3])};
}

json build_clone_plan(const CloneReads& reads, std::string_view skp_id,
                      std::string_view src_periode, std::string_view dst_periode,
                      const json& opts) {
  Options options = read_options(opts);
  const json* info = obj_of(reads.dst_eviden, "info");
  const json& dst_info = info ? *info : empty_object();
  bool harian = json_truthy(member(dst_info, "is_kinerja_harian"));
  json penilaian_id = copy_or_null(dst_info, "skp_penilaian_id");

  const json& s = list_or_empty(reads.src_renaksi, "rencana_aksi");
  auto dr = index_by_rhk(list_or_empty(reads.dst_renaksi, "rencana_aksi"));
  auto ks = index_by_rhk(list_or_empty(reads.src_eviden, "kinerja"));
  auto kd = index_by_rhk(list_or_empty(reads.dst_eviden, "kinerja"));

  Summary summary;
  ItemBuilder builder{options, harian, penilaian_id, summary};
  json items = json::array();
  for (const auto& g : s) items.push_back(builder.item(g, dr, ks, kd));

  json summary_json = {{"rhkCount", items.size()},
                       {"renaksiNew", summary.renaksi_new},
                       {"renaksiSkip", summary.renaksi_skip},
                       {"evidenNew", summary.eviden_new},
                       {"evidenSkip", summary.eviden_skip},
                       {"realisasiNew", summary.realisasi_new},
                       {"realisasiSkip", summary.realisasi_skip}};
  return {{"skpId", std::string(skp_id)},
          {"srcPeriode", std::string(src_periode)},
          {"dstPeriode", std::string(dst_periode)},
          {"srcNama", period_name(reads.src_renaksi, src_periode)},
          {"dstNama", period_name(reads.dst_renaksi, dst_periode)},
          {"dstModeHarian", harian},
          {"dstDeadline", copy_or_null(dst_info, "deadline")},
          {"dstPenilaianId", penilaian_id},
          {"items", std::move(items)},
          {"summary", std::move(summary_json)}};
}

std::uint64_t clone_total(const CloneRun& run) {
  std::uint64_t total = 0;
  auto count = [&](const json& item, const char* key) {
    for (const auto& row : list_or_empty(item, key))
      if (in_scope(row)) ++total;
  };
  if (!run.items.is_array()) return 0;
  for (const auto& item : run.items) {
    if (run.renaksi) count(item, "renaksiPlan");
    if (run.eviden) count(item, "evidenPlan");
    if (run.realisasi) count(item, "realisasiPlan");
  }
  return total;
}

void run_clone_job(const jobs::JobEnv& env, const db::Storage& storage, cdp::CdpContext& ctx,
                   const CloneRun& run) {
  jobs::JobReporter report(env, run.job_id, storage,
                           {run.job_id, run.account_id, kCloneJobType, rfc3339(env.clock.wall()),
                            [](std::size_t n) { return fmt::format(kCloneBatchLabel, n); }});
  const json& items = run.items.is_array() ? run.items : empty_list();
  ClonePasses passes{report, ctx, run, existing_plan_targets(items)};
  if (run.renaksi) passes.copy_plans(items);
  if (run.eviden && !report.cancelled()) passes.copy_evidence(items);
  if (run.realisasi && !report.cancelled()) passes.copy_realisations(items);
  report.finish();
}

http::Reply handle_clone_preview(const PlannerContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  const db::Account& account = in->account;
  std::string skp_id = text_of(body, "skpId").value_or("");
  std::string src = text_of(body, "srcPeriode").value_or("");
  std::string dst = text_of(body, "dstPeriode").value_or("");
  auto reads = read_clone_sources(ctx.cdp, account.cdp_port, skp_id, src, dst);
  if (!reads) return route::kinerja_error(reads.error());
  const json* opts = member(body, "opts");
  return http::json_ok(
      {{"plan", build_clone_plan(*reads, skp_id, src, dst, opts ? *opts : json(nullptr))}});
}

http::Reply handle_clone_execute(const PlannerContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  const db::Account& account = in->account;
  CloneRun run;
  run.account_id = account.id;
  run.port = account.cdp_port;
  run.skp_id = text_of(body, "skpId").value_or("");
  run.dst_periode = text_of(body, "dstPeriode").value_or("");
  run.dst_penilaian_id = copy_or_null(as_object(body), "dstPenilaianId");
  const json* items = list_of(body, "items");
  run.items = items ? *items : json::array();
  run.renaksi = flag_unless_false(body, "cloneRenaksi");
  run.eviden = flag_unless_false(body, "cloneEviden");
  run.realisasi = flag_unless_false(body, "cloneRealisasi");
  run.eviden_target = text_of(body, "evidenTarget").value_or("both");

  std::uint64_t total = clone_total(run);
  const jobs::JobEnv& env = ctx.jobs;
  run.job_id = env.registry.with(
      [&](jobs::JobRegistry& r) { return jobs::create_job(r, kCloneJobType, total, env.clock); });
  std::string job_id = run.job_id;
  jobs::start_job_thread(env, job_id,
                         [env, storage = ctx.storage, &cdp = ctx.cdp, run = std::move(run)] {
                           run_clone_job(env, storage, cdp, run);
                         });
  return http::json_ok({{"jobId", job_id}});
}

}  // namespace sembrani::planners
