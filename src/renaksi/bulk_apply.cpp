#include "renaksi/bulk_apply.h"

#include <set>

#include "db/accounts.h"
#include "renaksi/eviden.h"
#include "renaksi/realisasi.h"
#include "route/kit.h"
#include "skp/read_model.h"
#include "util/text.h"

namespace sembrani::renaksi {

using skp::for_each_object;

namespace {

constexpr const char* kDefaultBagian = "individu";

bool holds_link(const json& indikator, const std::string& link) {
  bool found = false;
  for_each_object(indikator, "eviden",
                  [&](const json& ev) { found = found || text_of(ev, "bukti_eviden") == link; });
  return found;
}

json data_or_empty(cdp::KinerjaResult<json> read) {
  return read ? std::move(*read) : json::object();
}

}  // namespace

BulkApplyRequest read_bulk_apply(const json& body) {
  BulkApplyRequest r;
  r.skp_id = text_of(body, "skpId").value_or("");
  r.periode = text_of(body, "periode").value_or("");
  r.link = trim(text_of(body, "link").value_or(""));
  if (auto name = text_of(body, "evidenName"); name && !name->empty()) r.eviden_name = *name;
  r.realisasi = trim(text_of(body, "realisasi").value_or(""));
  r.sumber_data = text_of(body, "sumberData").value_or(r.sumber_data);
  r.mode = text_of(body, "mode").value_or(r.mode);
  return r;
}

BulkPlan plan_bulk_apply(const BulkApplyRequest& r, const json& detail, const json& renaksi) {
  BulkPlan plan;
  const bool on_plans = r.mode == "renaksi" || r.mode == "auto";
  const bool on_indicators = r.mode == "indikator" || r.mode == "auto";

  if (on_plans && !r.link.empty()) {
    // A plan listed under its work result and under an indicator gets the link once.
    std::set<std::string> handled;
    for_each_object(renaksi, "rencana_aksi", [&](const json& group) {
      std::string bagian = text_of(group, "bagian").value_or(kDefaultBagian);
      auto add = [&](const json& p) {
        auto id = text_of(p, "id");
        if (!id || id->empty() || !handled.insert(*id).second) return;
        plan.writes.push_back(
            {BulkWrite::Kind::RenaksiEviden,
             *id,
             {{"bagian", bagian}, {"eviden", r.eviden_name}, {"bukti_eviden", r.link}}});
      };
      for_each_object(group, "rencana_aksi", add);
      for_each_object(group, "indikators",
                      [&](const json& ind) { for_each_object(ind, "rencana_aksi", add); });
    });
  }

  if (on_indicators) {
    const json* info = obj_of(detail, "info");
    json penilaian_id = nullptr;
    if (info)
      if (const json* v = member(*info, "skp_penilaian_id")) penilaian_id = *v;
    for_each_object(detail, "kinerja", [&](const json& rhk) {
      std::string bagian = text_of(rhk, "bagian").value_or(kDefaultBagian);
      for_each_object(rhk, "indikators", [&](const json& ind) {
        std::string id = text_of(ind, "id").value_or("");
        if (!r.link.empty()) {
          if (holds_link(ind, r.link))
            ++plan.skip;
          else
            plan.writes.push_back({BulkWrite::Kind::IndikatorEviden,
                                   id,
                                   {{"bagian", bagian},
                                    {"skp_indikator_id", id},
                                    {"eviden", r.eviden_name},
                                    {"bukti_eviden", r.link}}});
        }
        if (!r.realisasi.empty() && !penilaian_id.is_null())
          plan.writes.push_back({BulkWrite::Kind::Realisasi,
                                 id,
                                 {{"bagian", bagian},
                                  {"skp_penilaian_id", penilaian_id},
                                  {"realisasi", r.realisasi},
                                  {"sumber_data", r.sumber_data}}});
      });
    });
  }
  return plan;
}

http::Reply handle_eviden_bulk_apply(const RenaksiContext& ctx, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  const MonoTime started = ctx.clock.mono();
  auto account = route::active_account(ctx.storage);
  if (!account) return std::move(account).error();
  BulkApplyRequest r = read_bulk_apply(*body);
  cdp::CdpContext& cdp = ctx.cdp;
  const std::int64_t port = account->cdp_port;

  json detail = data_or_empty(skp::fetch_skp_eviden(cdp, port, r.skp_id, r.periode));
  json renaksi = data_or_empty(skp::fetch_rencana_aksi(cdp, port, r.skp_id, r.periode));
  BulkPlan plan = plan_bulk_apply(r, detail, renaksi);

  WriteTally tally;
  tally.skip = plan.skip;
  EvidenceBatch batch(ctx.storage, ctx.clock, account->id, kBulkApplyBatchType,
                      kBulkApplyBatchLabel, r.skp_id, r.periode);
  std::vector<PacedWrite> writes;
  for (const BulkWrite& w : plan.writes) {
    switch (w.kind) {
      case BulkWrite::Kind::RenaksiEviden:
        writes.push_back([&, w] {
          return add_renaksi_eviden(cdp, port, r.skp_id, r.periode, w.target, w.item);
        });
        break;
      case BulkWrite::Kind::IndikatorEviden:
        writes.push_back(batch.add_indikator_eviden(cdp, port, w.item, tally));
        break;
      case BulkWrite::Kind::Realisasi:
        writes.push_back(
            [&, w] { return put_realisasi(cdp, port, r.skp_id, r.periode, w.target, w.item); });
        break;
    }
  }
  run_paced_writes({ctx.clock, ctx.sleeper, ctx.random, started}, writes, true, tally);
  return http::json_reply(tally.reply());
}

}  // namespace sembrani::renaksi
