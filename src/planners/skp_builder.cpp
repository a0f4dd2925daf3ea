#include "planners/skp_builder.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <vector>

#include "cdp/origin.h"
#include "cdp/pegawai.h"
#include "cdp/runner.h"
#include "db/accounts.h"
#include "generator/target.h"
#include "jobs/reporter.h"
#include "planners/calls.h"
#include "planners/common.h"
#include "route/kit.h"
#include "skp/calls.h"
#include "skp/read_model.h"
#include "util/text.h"

namespace sembrani::planners {

using cdp::encode_path_component;

namespace {

constexpr std::array<const char*, 3> kLampiranKeys = {"dukungan", "pertanggungjawaban",
                                                      "konsekuensi"};
constexpr std::uint64_t kIndikatorPauseMin = 220, kIndikatorPauseMax = 480;
constexpr std::uint64_t kRhkPauseMin = 240, kRhkPauseMax = 520;
constexpr std::uint64_t kLampiranPauseMin = 180, kLampiranPauseMax = 320;
constexpr std::size_t kRhkLogChars = 48;

// The first member present of the two, copied; null when neither is.
json copy_first(const json& a, std::string_view key_a, const json& b, std::string_view key_b) {
  if (const json* v = member(a, key_a)) return *v;
  if (const json* v = member(b, key_b)) return *v;
  return nullptr;
}

// The member, or the alternative member when the first is absent.
const json* first_present(const json& obj, std::string_view key, std::string_view alternative) {
  const json* v = member(obj, key);
  return v ? v : member(obj, alternative);
}

std::string text_or(const json* v, std::string fallback) {
  return v && v->is_string() ? v->get<std::string>() : std::move(fallback);
}

bool not_selected(const json& entry) {
  const json* s = member(entry, "selected");
  return s && s->is_boolean() && !s->get<bool>();
}

json selected_indikators(const json& rhk) {
  json out = json::array();
  if (const json* list = list_of(rhk, "indikators"))
    for (const auto& i : *list)
      if (!not_selected(i)) out.push_back(i);
  return out;
}

json builder_indikator(const json& ind, const json& rhk) {
  auto target = generator::parse_target_with_unit(text_of(ind, "target").value_or(""));
  std::string context = text_of(ind, "indikator").value_or(text_of(rhk, "rhk").value_or(""));
  json advice = generator::recommend_trajectory_mode(target.number, target.unit, context);
  return {{"selected", true},
          {"deskripsi", text_of(ind, "indikator").value_or("")},
          {"target", text_of(ind, "target").value_or("")},
          {"aspek", text_of(ind, "aspek").value_or("kuantitas")},
          {"perspektif", copy_or_null(ind, "perspektif")},
          {"is_trajectory", copy_or_null(advice, "is_trajectory")},
          {"trajectory_reason", copy_or_null(advice, "reason")}};
}

json builder_rhk(const json& rhk, const json& info) {
  json jenis_atasan = copy_first(rhk, "rhk_atasan_jenis", info, "rhk_atasan_jenis");
  bool on_indikator = jenis_atasan.is_string() && jenis_atasan.get<std::string>() == "indikator";
  json indikators = json::array();
  if (const json* list = list_of(rhk, "indikators"))
    for (const auto& ind : *list) indikators.push_back(builder_indikator(ind, rhk));
  return {{"selected", true},
          {"klasifikasi", text_of(rhk, "bagian").value_or("individu")},
          {"jenis", text_of(rhk, "jenis").value_or("utama")},
          {"deskripsi", text_of(rhk, "rhk").value_or("")},
          {"rhk_atasan_jenis", jenis_atasan},
          {"rhk_atasan", copy_or_null(rhk, on_indikator ? "ind_atasan_id" : "rhk_atasan_id")},
          {"rhk_atasan_label", text_of(rhk, "rhk_atasan").value_or("")},
          {"skp_organisasi", copy_first(rhk, "skp_organisasi_id", info, "skp_organisasi_id")},
          {"penugasan_dari", copy_or_null(rhk, "penugasan_dari")},
          {"spm", json_truthy(member(rhk, "spm"))},
          {"is_prioritas_nasional", json_truthy(member(rhk, "is_prioritas_nasional"))},
          {"indikators", std::move(indikators)}};
}

// --- The writes of the job.

json skp_body(const json& plan, const json& profil, const json& detil, std::int64_t next_year) {
  return {
      {"pegawai_id", copy_first(plan, "pegawai_id", profil, "id")},
      {"mode", "add"},
      {"id", nullptr},
      {"periode_awal", text_or(member(plan, "periode_awal"), fmt::format("{}-01-01", next_year))},
      {"periode_akhir", text_or(member(plan, "periode_akhir"), fmt::format("{}-12-31", next_year))},
      {"pendekatan", text_or(member(plan, "pendekatan"), "kuantitatif")},
      {"plt_plh_id", copy_or_null(plan, "plt_plh_id")},
      {"dinas_pendidikan", copy_first(plan, "dinas_pendidikan", detil, "dinas_pendidikan")},
      {"penugasan_dari", copy_or_null(plan, "penugasan_dari")}};
}

json rhk_body(const json& r) {
  const json* deskripsi = first_present(r, "deskripsi", "rhk");
  return {{"mode", "add"},
          {"klasifikasi", text_or(first_present(r, "klasifikasi", "bagian"), "individu")},
          {"jenis", text_or(member(r, "jenis"), "utama")},
          {"deskripsi", trim(text_or(deskripsi, ""))},
          {"rhk_atasan_jenis", copy_or_null(r, "rhk_atasan_jenis")},
          {"rhk_atasan", copy_or_null(r, "rhk_atasan")},
          {"skp_organisasi", copy_first(r, "skp_organisasi", r, "skp_organisasi_id")},
          {"penugasan_dari", copy_or_null(r, "penugasan_dari")},
          {"spm", json_truthy(member(r, "spm")) ? "true" : "false"},
          {"is_prioritas_nasional", json_truthy(member(r, "is_prioritas_nasional")) ? "1" : "0"}};
}

json indikator_body(const json& ind, const json& r, const std::string& rhk_id) {
  return {{"mode", "add"},
          {"rhk_id", rhk_id},
          {"rhk_bagian", text_or(member(r, "klasifikasi"), "individu")},
          {"deskripsi", trim(text_or(first_present(ind, "deskripsi", "indikator"), ""))},
          {"target", trim(text_or(member(ind, "target"), ""))},
          {"aspek", text_or(member(ind, "aspek"), "kuantitas")},
          {"perspektif", copy_or_null(ind, "perspektif")}};
}

// The new SKP's id: `id`, else /skp/id, else `skp_id` (each when present and not null).
std::optional<std::string> new_skp_id(const json& answer) {
  auto present = [](const json* v) { return v && !v->is_null() ? v : nullptr; };
  const json* v = present(member(answer, "id"));
  if (!v) v = present(obj_of(answer, "skp") ? member(*obj_of(answer, "skp"), "id") : nullptr);
  if (!v) v = present(member(answer, "skp_id"));
  return jobs::created_record_id(v);
}

std::optional<std::string> new_rhk_id(const json& answer) {
  const json* v = member(answer, "id");
  if (!v || v->is_null()) v = member(answer, "rhk_id");
  return jobs::created_record_id(v);
}

// The lampiran keys whose text is not blank, in their fixed order.
std::vector<std::pair<std::string, std::string>> filled_lampiran(const json& plan) {
  std::vector<std::pair<std::string, std::string>> out;
  const json* lampiran = obj_of(plan, "lampiran");
  if (!lampiran) return out;
  for (const char* key : kLampiranKeys) {
    auto t = text_of(*lampiran, key);
    if (t && !trim(*t).empty()) out.emplace_back(key, *t);
  }
  return out;
}

}  // namespace

std::optional<std::int64_t> read_target_year(const json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_integer() || value->is_number_unsigned()) {
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
      return std::nullopt;
    return value->get<std::int64_t>();
  }
  if (!value->is_string()) return std::nullopt;
  std::string_view text = value->get_ref<const std::string&>();
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::string digits = negative ? "-" + std::string(text) : std::string(text);
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

json build_skp_builder_plan(const json& master, std::string_view src_skp_id,
                            std::int32_t target_year) {
  const json* info_ptr = obj_of(master, "info");
  const json info = info_ptr ? *info_ptr : json::object();
  json rhks = json::array();
  if (const json* kinerja = list_of(master, "kinerja"))
    for (const auto& rhk : *kinerja) rhks.push_back(builder_rhk(rhk, info));
  return {{"srcSkpId", std::string(src_skp_id)},
          {"srcTahun", copy_or_null(info, "tahun")},
          {"targetYear", target_year},
          {"periode_awal", fmt::format("{}-01-01", target_year)},
          {"periode_akhir", fmt::format("{}-12-31", target_year)},
          {"pendekatan", text_of(info, "pendekatan").value_or("kuantitatif")},
          {"jabatan", text_of(info, "pegawai_jabatan").value_or("")},
          {"unit_kerja", text_of(info, "pegawai_unit_kerja").value_or("")},
          {"lampiran",
           {{"dukungan", text_of(info, "dukungan").value_or("")},
            {"pertanggungjawaban", text_of(info, "pertanggungjawaban").value_or("")},
            {"konsekuensi", text_of(info, "konsekuensi").value_or("")}}},
          {"rhks", std::move(rhks)}};
}

json kept_rhks(const json& plan) {
  json out = json::array();
  if (const json* list = list_of(plan, "rhks"))
    for (const auto& r : *list)
      if (!not_selected(r)) out.push_back(r);
  return out;
}

std::uint64_t skp_builder_total(const json& plan, const json& kept, bool submit) {
  std::uint64_t total = 1 + kept.size();
  for (const auto& r : kept) total += selected_indikators(r).size();
  total += filled_lampiran(plan).size();
  return total + (submit ? 1 : 0);
}

void run_skp_builder_job(const jobs::JobEnv& env, const db::Storage& storage, cdp::CdpContext& ctx,
                         const SkpBuilderRun& run) {
  const std::int64_t year_label = int_of(run.plan, "targetYear").value_or(0);
  jobs::JobReporter report(
      env, run.job_id, storage,
      {run.job_id, run.account_id, kSkpBuilderJobType, rfc3339(env.clock.wall()),
       [year_label](std::size_t) { return fmt::format(kBuilderBatchLabel, year_label); }});

  auto profil = cdp::fetch_profil_singkat(ctx, run.port);
  auto detil = cdp::fetch_pegawai_detil(ctx, run.port);
  json body = skp_body(run.plan, profil ? *profil : json::object(), detil ? *detil : json::object(),
                       utc_year(env.clock) + 1);

  auto created = cdp::run_kinerja_request(ctx, "POST", "/api/skp", run.port, &body);
  std::optional<std::string> skp_id;
  // The SKP itself could not be created (or may have been, without an id to go on with).
  if (!created) {
    report.fail_job(failure_text(created.error()));
  } else if (!(skp_id = new_skp_id(*created))) {
    report.fail_job(kSkpCreatedWithoutId);
  } else {
    report.step(true, fmt::format(kSkpCreated, year_label), true);
    report.record(skp::skp_batch_record(*skp_id));
  }

  if (skp_id) {
    for (const auto& r : run.kept) {
      if (report.cancelled()) break;
      json rbody = rhk_body(r);
      auto rhk =
          cdp::run_kinerja_request(ctx, "POST", skp_path(*skp_id) + "/rhk", run.port, &rbody);
      if (!rhk) {
        report.step(false, fmt::format(kRhkFailed, failure_text(rhk.error())));
      } else {
        report.step(true, fmt::format(kRhkCreated, take_chars(text_of(r, "deskripsi").value_or(""),
                                                              kRhkLogChars)));
        auto rhk_id = new_rhk_id(*rhk);
        if (!rhk_id) {
          report.log(jobs::kLogErr, kRhkCreatedWithoutId);
        } else {
          std::string path = skp_path(*skp_id) + "/rhk/" + encode_path_component(*rhk_id) + "/ind";
          for (const auto& ind : selected_indikators(r)) {
            if (report.cancelled()) break;
            json ibody = indikator_body(ind, r, *rhk_id);
            auto done = cdp::run_kinerja_request(ctx, "POST", path, run.port, &ibody);
            report.step(done.has_value(),
                        done ? std::string(kIndikatorAdded)
                             : fmt::format(kIndikatorFailed, failure_text(done.error())));
            report.pause(kIndikatorPauseMin, kIndikatorPauseMax);
          }
        }
      }
      report.pause(kRhkPauseMin, kRhkPauseMax);
    }

    // After a cancel nothing more is written, attachments included: the user asked to stop.
    for (const auto& [key, text] : filled_lampiran(run.plan)) {
      if (report.cancelled()) break;
      json lbody = {{"jenis", key}, {"lampiran", text}};
      auto done =
          cdp::run_kinerja_request(ctx, "PUT", skp_path(*skp_id) + "/lampiran", run.port, &lbody);
      report.step(done.has_value(),
                  done ? fmt::format(kLampiranSaved, key)
                       : fmt::format(kLampiranFailed, key, failure_text(done.error())));
      report.pause(kLampiranPauseMin, kLampiranPauseMax);
    }

    if (run.submit && !report.cancelled()) {
      auto done = skp_submit(ctx, *skp_id, run.port);
      report.step(done.has_value(),
                  done ? std::string(kSkpSubmitted)
                       : fmt::format(kSkpSubmitFailed, failure_text(done.error())));
    }
  }
  report.finish();
}

http::Reply handle_skp_builder_preview(const PlannerContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  std::string src = route::body_text(body, "srcSkpId");
  std::int64_t year =
      read_target_year(member(body, "targetYear")).value_or(utc_year(ctx.clock) + 1);
  auto master = skp::fetch_skp_master(ctx.cdp, in->account.cdp_port, src);
  if (!master) return route::kinerja_error(master.error());
  // The low 32 bits, as a 32-bit year.
  auto year32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(year));
  return http::json_ok({{"plan", build_skp_builder_plan(*master, src, year32)}});
}

http::Reply handle_skp_builder_diagnosa(const PlannerContext& ctx, const http::Request& req) {
  auto in = route::open_query(ctx.storage, req);
  if (!in) return std::move(in).error();
  return route::kinerja_reply(
      fetch_rhk_diagnosa(ctx.cdp, in->account.cdp_port, in->input["skpId"]));
}

http::Reply handle_skp_builder_execute(const PlannerContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  const db::Account& account = in->account;
  json plan = route::body_object(body, "plan");
  bool submit = bool_of(body, "ajukanLangsung").value_or(false);
  json kept = kept_rhks(plan);
  std::uint64_t total = skp_builder_total(plan, kept, submit);

  const jobs::JobEnv& env = ctx.jobs;
  std::string job_id = env.registry.with([&](jobs::JobRegistry& r) {
    return jobs::create_job(r, kSkpBuilderJobType, total, env.clock);
  });
  SkpBuilderRun run{job_id, account.id, account.cdp_port, std::move(plan), std::move(kept), submit};
  jobs::start_job_thread(env, job_id,
                         [env, storage = ctx.storage, &cdp = ctx.cdp, run = std::move(run)] {
                           run_skp_builder_job(env, storage, cdp, run);
                         });
  return http::json_ok({{"jobId", job_id}});
}

http::Reply handle_skp_builder_ajukan(const PlannerContext& ctx, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  const json* batal = member(*body, "batal");
  // A text "true" would otherwise submit the SKP when the user asked to withdraw it.
  if (batal && !batal->is_boolean()) return http::json_error(400, kBatalMustBeBoolean);
  bool withdraw = batal && batal->get<bool>();
  std::string skp_id = text_of(*body, "skpId").value_or("");
  auto account = route::active_account(ctx.storage);
  if (!account) return std::move(account).error();
  return route::kinerja_reply(withdraw ? skp_cancel_submit(ctx.cdp, skp_id, account->cdp_port)
                                       : skp_submit(ctx.cdp, skp_id, account->cdp_port));
}

}  // namespace sembrani::planners
