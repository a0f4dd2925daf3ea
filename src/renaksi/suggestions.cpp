#include "renaksi/suggestions.h"

#include "renaksi/calls.h"
#include "renaksi/eviden.h"
#include "renaksi/paced_writes.h"
#include "route/kit.h"
#include "skp/periods.h"
#include "skp/read_model.h"
#include "util/text.h"

namespace sembrani::renaksi {

using skp::for_each_object;

namespace {

constexpr const char* kDefaultBagian = "individu";
constexpr const char* kBknLabel = "Saran BKN";
constexpr const char* kFinalPeriod = "final";

bool has_http_scheme(std::string_view link) {
  return link.starts_with("https://") || link.starts_with("http://");
}

// e-Kinerja's own suggestions: a list, or an object holding it as `data`, else as `eviden`.
const json* bkn_suggestion_list(const json& data) {
  if (data.is_array()) return &data;
  if (const json* list = list_of(data, "data")) return list;
  return list_of(data, "eviden");
}

// The suggestions of one period detail: per indicator, its evidence first, then its plans.
void collect_from_detail(SuggestionState& state, const json& detail, const std::string& label) {
  for_each_object(detail, "kinerja", [&](const json& rhk) {
    std::string bagian = text_of(rhk, "bagian").value_or(kDefaultBagian);
    for_each_object(rhk, "indikators", [&](const json& ind) {
      auto collect = [&](const json& record) {
        collect_eviden_suggestions(state, text_of(record, "eviden").value_or(""),
                                   text_of(record, "bukti_eviden").value_or(""), label,
                                   member(ind, "id"), bagian);
      };
      for_each_object(ind, "eviden", collect);
      for_each_object(ind, "rencana_aksi", collect);
    });
  });
}

}  // namespace

void collect_eviden_suggestions(SuggestionState& state, std::string_view name,
                                std::string_view link, std::string_view source,
                                const json* indikator_id, std::string_view bagian) {
  std::string url = trim(link);
  if (!has_http_scheme(url)) return;
  std::string label = trim(name);
  if (label.empty()) label = kDefaultEvidenName;
  std::string lower_url = to_lower(url);
  if (!state.seen.insert(to_lower(label) + "|" + lower_url).second) return;
  state.suggestions.push_back({{"eviden", label},
                               {"bukti_eviden", url},
                               {"sourcePeriode", std::string(source)},
                               {"indikator_id", indikator_id ? *indikator_id : json(nullptr)},
                               {"bagian", std::string(bagian)},
                               {"exists", state.existing.contains(lower_url)}});
}

json build_eviden_suggestions(const SuggestionReads& reads, const std::string& periode) {
  auto periods = reads.periods();
  auto chosen = reads.detail(periode);
  auto bkn = reads.bkn();

  SuggestionState state;
  json targets = json::array();
  bool harian = false;
  if (chosen) {
    if (const json* info = obj_of(*chosen, "info"))
      harian = json_truthy(member(*info, "is_kinerja_harian"));
    for_each_object(*chosen, "kinerja", [&](const json& rhk) {
      std::string bagian = text_of(rhk, "bagian").value_or(kDefaultBagian);
      for_each_object(rhk, "indikators", [&](const json& ind) {
        json plans = json::array();
        auto existing = [&](const json& record) {
          if (auto link = text_of(record, "bukti_eviden"))
            state.existing.insert(to_lower(trim(*link)));
        };
        for_each_object(ind, "rencana_aksi", [&](const json& plan) {
          existing(plan);
          plans.push_back({{"id", copy_or_null(plan, "id")},
                           {"deskripsi", copy_or_null(plan, "deskripsi")},
                           {"bagian", bagian}});
        });
        for_each_object(ind, "eviden", existing);
        targets.push_back({{"indikator_id", copy_or_null(ind, "id")},
                           {"rhk_id", copy_or_null(rhk, "id")},
                           {"bagian", bagian},
                           {"indikator", copy_or_null(ind, "indikator")},
                           {"rhk", copy_or_null(rhk, "rhk")},
                           {"renaksi", std::move(plans)}});
      });
    });
  }

  if (bkn) {
    if (const json* list = bkn_suggestion_list(*bkn)) {
      for (const json& s : *list)
        collect_eviden_suggestions(
            state, text_of(s, "eviden").value_or(""), text_of(s, "bukti_eviden").value_or(""),
            text_of(s, "periode_nama").value_or(kBknLabel), member(s, "skp_indikator_id"),
            text_of(s, "bagian").value_or(kDefaultBagian));
    }
  }

  if (periods && periods->is_array()) {
    std::size_t read = 0;
    for (const json& p : *periods) {
      if (read == kOtherPeriodsRead) break;
      if (!p.is_object()) continue;
      std::string key = text_of(p, "periode").value_or("");
      if (text_of(p, "periode") == periode || text_of(p, "jenis_periode") == kFinalPeriod) continue;
      ++read;  // a read that fails still counts among the four
      auto detail = reads.detail(key);
      if (detail) collect_from_detail(state, *detail, text_of(p, "nama").value_or(key));
    }
  }

  return {{"isModeHarian", harian},
          {"suggestions", std::move(state.suggestions)},
          {"targets", std::move(targets)}};
}

SuggestionReads runner_suggestion_reads(cdp::CdpContext& ctx, std::int64_t port,
                                        const std::string& skp_id, const std::string& periode) {
  return {
      [&ctx, port, skp_id] { return skp::fetch_navigasi_periode(ctx, port, skp_id); },
      [&ctx, port, skp_id](const std::string& key) {
        return skp::fetch_skp_eviden(ctx, port, skp_id, key);
      },
      [&ctx, port, skp_id, periode] { return fetch_saran_eviden(ctx, port, skp_id, periode); },
  };
}

http::Reply handle_eviden_saran(const RenaksiContext& ctx, const http::Request& req) {
  auto query = http::read_query(req);
  if (!query) return std::move(query).error();
  const std::string skp_id = (*query)["skpId"];
  const std::string periode = (*query)["periode"];
  if (skp_id.empty() || periode.empty()) return http::json_error_text(400, skp::kPickSkpAndPeriod);
  auto account = route::active_account(ctx.storage);
  if (!account) return std::move(account).error();
  return http::json_ok(build_eviden_suggestions(
      runner_suggestion_reads(ctx.cdp, account->cdp_port, skp_id, periode), periode));
}

http::Reply handle_eviden_pull(const RenaksiContext& ctx, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  const MonoTime started = ctx.clock.mono();
  auto skp_id = text_of(*body, "skpId");
  auto periode = text_of(*body, "periode");
  const json* items = list_of(*body, "items");
  if (!skp_id || skp_id->empty() || !periode || periode->empty() || !items || items->empty())
    return http::json_error_text(400, kPullIncomplete);
  auto account = route::active_account(ctx.storage);
  if (!account) return std::move(account).error();
  cdp::CdpContext& cdp = ctx.cdp;
  const std::int64_t port = account->cdp_port;

  WriteTally tally;
  EvidenceBatch batch(ctx.storage, ctx.clock, account->id, kPullBatchType, kPullBatchLabel, *skp_id,
                      *periode);
  std::vector<PacedWrite> writes;
  for (std::size_t i = 0; i < items->size() && i < kPullMaxItems; ++i) {
    const json& item = (*items)[i];
    if (!item.is_object() || !has_http_scheme(trim(text_of(item, "bukti_eviden").value_or("")))) {
      ++tally.skip;
      continue;
    }
    auto renaksi_id = text_of(item, "renaksiId");
    auto indikator_id = text_of(item, "indikatorId");
    if (renaksi_id && !renaksi_id->empty()) {
      writes.push_back([&, item, id = *renaksi_id] {
        return add_renaksi_eviden(cdp, port, *skp_id, *periode, id, item);
      });
    } else if (indikator_id) {
      json on_indicator = item;
      on_indicator["skp_indikator_id"] = *indikator_id;
      writes.push_back(batch.add_indikator_eviden(cdp, port, std::move(on_indicator), tally));
    } else {
      ++tally.skip;
    }
  }
  run_paced_writes({ctx.clock, ctx.sleeper, ctx.random, started}, writes, false, tally);
  return http::json_reply(tally.reply());
}

}  // namespace sembrani::renaksi
