#include "skp/read_model.h"

#include <fmt/format.h>

#include <map>
#include <set>

#include "cdp/origin.h"
#include "cdp/runner.h"
#include "util/text.h"

namespace sembrani::skp {

using cdp::encode_path_component;

namespace {

constexpr const char* kDefaultBagian = "individu";
constexpr const char* kDefaultEvidenName = "Bukti dukung";
constexpr const char* kFinalPeriod = "final";

std::string navigasi_path(std::string_view skp_id) {
  return fmt::format("/api/skp/{}/navigasi_periode", encode_path_component(skp_id));
}
std::string master_path(std::string_view skp_id) {
  return fmt::format("/api/skp/{}?master=1", encode_path_component(skp_id));
}
std::string penilaian_path(std::string_view skp_id) {
  return fmt::format("/api/skp/{}/penilaian?master=1", encode_path_component(skp_id));
}
std::string eviden_path(std::string_view skp_id, std::string_view periode) {
  return fmt::format("/api/skp/{}/penilaian/{}/eviden?master=1", encode_path_component(skp_id),
                     encode_path_component(periode));
}
std::string rencana_aksi_path(std::string_view skp_id, std::string_view periode) {
  return fmt::format("/api/skp/{}/penilaian/{}/rencana_aksi", encode_path_component(skp_id),
                     encode_path_component(periode));
}
std::string daily_path(std::string_view skp_id, std::string_view periode) {
  return fmt::format("/api/daily_activity?periode_id={}&skp_id={}",
                     encode_path_component(extract_periode_id(periode)),
                     encode_path_component(skp_id));
}

cdp::KinerjaResult<json> get(cdp::CdpContext& ctx, std::int64_t port, const std::string& path) {
  return cdp::run_kinerja_request(ctx, "GET", path, port);
}

// A member the records name as a text: a copy when it is one, else null (another type counts
// as absent).
json text_or_null(const json& obj, std::string_view key) {
  return json_from_optional_text(text_of(obj, key));
}

// The year of an SKP, a number or a text.
json year_or_null(const json& obj, std::string_view key) {
  const json* v = member(obj, key);
  return v && (v->is_number() || v->is_string()) ? *v : json(nullptr);
}

const json& empty_object() {
  static const json kEmpty = json::object();
  return kEmpty;
}

// The flat item list's walk, with one set of keys for the whole call.
// The summary only counts the items, so it walks without building them.
class Flattener {
 public:
  explicit Flattener(bool build) : build_(build) {}

  json items = json::array();
  std::size_t count = 0;

  void rhk(const json& rhk) {
    std::string bagian = text_of(rhk, "bagian").value_or(kDefaultBagian);
    json rhk_id = copy_or_null(rhk, "rhk_id");
    std::optional<std::string> first_indikator;
    if (const json* inds = list_of(rhk, "indikators"); inds && !inds->empty())
      first_indikator = text_of(inds->front(), "id");

    for_each_object(rhk, "rencana_aksi", [&](const json& plan) {
      auto own = text_of(plan, "skp_indikator_id");
      renaksi(plan, bagian, rhk_id, own ? own : first_indikator);
    });
    for_each_object(rhk, "indikators", [&](const json& ind) {
      auto ind_id = text_of(ind, "id");
      for_each_object(ind, "eviden", [&](const json& ev) {
        auto [name, link] = name_and_link(ev);
        if (name.empty() && link.empty()) return;
        if (!fresh("ind", ind_id, name, link) || !build_) return;
        items.push_back({{"source", "indikator"},
                         {"bagian", text_of(ev, "bagian").value_or(bagian)},
                         {"skp_rhk_id", rhk_id},
                         {"skp_indikator_id", json_from_optional_text(ind_id)},
                         {"eviden_id", copy_or_null(ev, "id")},
                         {"eviden", name.empty() ? std::string(kDefaultEvidenName) : name},
                         {"bukti_eviden", link}});
      });
      for_each_object(ind, "rencana_aksi",
                      [&](const json& plan) { renaksi(plan, bagian, rhk_id, ind_id); });
    });
  }

 private:
  static std::pair<std::string, std::string> name_and_link(const json& record) {
    return {text_of(record, "eviden").value_or(""), text_of(record, "bukti_eviden").value_or("")};
  }

  // True the first time the key is met. A link made only of blanks still counts as a link.
  bool fresh(std::string_view prefix, const std::optional<std::string>& ind_id,
             const std::string& name, const std::string& link) {
    std::string key = fmt::format("{}:{}:{}", prefix, ind_id.value_or(""),
                                  collapse_whitespace(link.empty() ? name : link));
    bool is_new = seen_.insert(std::move(key)).second;
    if (is_new) ++count;
    return is_new;
  }

  void renaksi(const json& plan, const std::string& bagian, const json& rhk_id,
               const std::optional<std::string>& ind_id) {
    auto [name, link] = name_and_link(plan);
    if (name.empty() && link.empty()) return;
    if (!fresh("ra", ind_id, name, link) || !build_) return;
    items.push_back({{"source", "renaksi"},
                     {"bagian", bagian},
                     {"skp_rhk_id", rhk_id},
                     {"skp_indikator_id", json_from_optional_text(ind_id)},
                     {"renaksi_id", copy_or_null(plan, "id")},
                     {"eviden", name.empty() ? std::string(kDefaultEvidenName) : name},
                     {"bukti_eviden", link}});
  }

  bool build_;
  std::set<std::string> seen_;
};

Flattener walk(const json& kinerja, bool build) {
  Flattener f(build);
  if (kinerja.is_array())
    for (const json& rhk : kinerja)
      if (rhk.is_object()) f.rhk(rhk);
  return f;
}

// Action plans of one period's action-plan reply: per work result, the distinct ids of its own
// plans and of its indicators' plans. A plan listed under two work results counts twice.
std::int64_t count_renaksi(const json& data) {
  std::int64_t count = 0;
  const json* groups = list_of(data, "rencana_aksi");
  if (!groups) return 0;
  for (const json& group : *groups) {
    std::set<std::string> ids;
    auto add = [&](const json& plan) {
      if (auto id = text_of(plan, "id")) ids.insert(*id);
    };
    for_each_object(group, "rencana_aksi", add);
    for_each_object(group, "indikators",
                    [&](const json& ind) { for_each_object(ind, "rencana_aksi", add); });
    count += static_cast<std::int64_t>(ids.size());
  }
  return count;
}

struct Stats {
  std::int64_t rhk = 0, indikator = 0, renaksi = 0, eviden = 0, realisasi = 0, daily = 0,
               daily_days = 0;

  json to_json() const {
    return {{"rhkCount", rhk},        {"indikatorCount", indikator}, {"renaksiCount", renaksi},
            {"evidenCount", eviden},  {"realisasiCount", realisasi}, {"dailyCount", daily},
            {"dailyDays", daily_days}};
  }
};

void count_detail(const json& kinerja, Stats& s) {
  s.rhk = static_cast<std::int64_t>(kinerja.size());
  s.eviden = static_cast<std::int64_t>(walk(kinerja, false).count);
  for (const json& rhk : kinerja) {
    const json* inds = list_of(rhk, "indikators");
    if (!inds) continue;
    for (const json& ind : *inds) {
      ++s.indikator;
      const json* real = obj_of(ind, "realisasi");
      auto text = real ? text_of(*real, "realisasi") : std::nullopt;
      if (text && !trim(*text).empty()) ++s.realisasi;
    }
  }
}

void count_daily(const json& data, Stats& s) {
  const json* activities = list_of(data, "activities");
  if (!activities) return;
  s.daily = static_cast<std::int64_t>(activities->size());
  std::set<std::string> days;
  for (const json& a : *activities)
    if (auto date = text_of(a, "date")) days.insert(*date);
  s.daily_days = static_cast<std::int64_t>(days.size());
}

constexpr const char* kEntryFields[] = {
    "hasil_akhir",  "hasil_kerja",         "perilaku_kerja",         "waktu_dinilai",
    "id_penilaian", "pegawai_atasan_nama", "pegawai_atasan_jabatan", "pegawai_atasan_unit_kerja",
};

}  // namespace

std::string extract_periode_id(std::string_view periode) {
  auto dash = periode.find('-');
  if (dash == std::string_view::npos) return std::string(periode);
  return std::string(periode.substr(dash + 1));
}

cdp::KinerjaResult<json> fetch_skp_list(cdp::CdpContext& ctx, std::int64_t port) {
  return get(ctx, port, "/api/skp_awal");
}

cdp::KinerjaResult<json> fetch_navigasi_periode(cdp::CdpContext& ctx, std::int64_t port,
                                                std::string_view skp_id) {
  return get(ctx, port, navigasi_path(skp_id));
}

cdp::KinerjaResult<json> fetch_skp_master(cdp::CdpContext& ctx, std::int64_t port,
                                          std::string_view skp_id) {
  return get(ctx, port, master_path(skp_id));
}

cdp::KinerjaResult<json> fetch_skp_eviden(cdp::CdpContext& ctx, std::int64_t port,
                                          std::string_view skp_id, std::string_view periode) {
  return get(ctx, port, eviden_path(skp_id, periode));
}

cdp::KinerjaResult<json> fetch_rencana_aksi(cdp::CdpContext& ctx, std::int64_t port,
                                            std::string_view skp_id, std::string_view periode) {
  return get(ctx, port, rencana_aksi_path(skp_id, periode));
}

cdp::KinerjaResult<json> fetch_daily_activities(cdp::CdpContext& ctx, std::int64_t port,
                                                std::string_view skp_id, std::string_view periode) {
  return get(ctx, port, daily_path(skp_id, periode));
}

json flatten_skp_items(const json& kinerja) {
  return std::move(walk(kinerja, true).items);
}

cdp::KinerjaResult<json> build_skp_summary(const SummaryRead& read, std::string_view skp_id) {
  auto periods_read = read(navigasi_path(skp_id));
  if (!periods_read) return std::unexpected(std::move(periods_read.error()));
  json periods = periods_read->is_array() ? std::move(*periods_read) : json::array();

  auto penilaian_read = read(penilaian_path(skp_id));
  json penilaian = penilaian_read ? std::move(*penilaian_read) : json::object();
  auto master_read = read(master_path(skp_id));
  json master = master_read ? std::move(*master_read) : json::object();

  // A later entry of the same period replaces an earlier one.
  std::map<std::string, json> entries;
  for_each_object(penilaian, "penilaian_bawahan", [&](const json& entry) {
    if (auto key = text_of(entry, "periode")) entries[*key] = entry;
  });

  const json* info = obj_of(master, "info");
  if (!info) info = obj_of(penilaian, "info");
  if (!info) info = &empty_object();

  json out_periods = json::array();
  for (const json& element : periods) {
    const json& period = element.is_object() ? element : empty_object();
    std::string key = text_of(period, "periode").value_or("");
    const bool final = text_of(period, "jenis_periode") == kFinalPeriod;
    auto found = entries.find(key);
    const json& entry = found == entries.end() ? empty_object() : found->second;
    json deadline = copy_or_null(period, "batas_pengisian");
    bool daily = json_truthy(member(period, "is_kinerja_harian"));
    Stats stats;

    if (!final) {
      if (auto plans = read(rencana_aksi_path(skp_id, key)); plans && plans->is_object())
        stats.renaksi = count_renaksi(*plans);
    }
    if (auto detail = read(eviden_path(skp_id, key)); detail && detail->is_object()) {
      if (const json* pinfo = obj_of(*detail, "info")) {
        if (const json* d = member(*pinfo, "deadline")) deadline = *d;
        if (const json* h = member(*pinfo, "is_kinerja_harian")) daily = json_truthy(h);
      }
      if (const json* kinerja = list_of(*detail, "kinerja")) count_detail(*kinerja, stats);
    }
    if (daily && !final) {
      if (auto acts = read(daily_path(skp_id, key)); acts && acts->is_object())
        count_daily(*acts, stats);
    }

    json record = {{"periode", key},
                   {"periode_id", extract_periode_id(key)},
                   {"nama", text_or_null(period, "nama")},
                   {"jenis_periode", text_or_null(period, "jenis_periode")},
                   {"periode_awal", text_or_null(period, "periode_awal")},
                   {"periode_akhir", text_or_null(period, "periode_akhir")},
                   {"deadline", std::move(deadline)},
                   {"is_kinerja_harian", daily},
                   {"stats", stats.to_json()}};
    for (const char* field : kEntryFields) record[field] = copy_or_null(entry, field);
    out_periods.push_back(std::move(record));
  }

  std::int64_t rhk_count = 0;
  if (const json* kinerja = list_of(master, "kinerja")) {
    rhk_count = static_cast<std::int64_t>(kinerja->size());
  } else if (!out_periods.empty()) {
    rhk_count = int_of(out_periods.front()["stats"], "rhkCount").value_or(0);
  }
  json meta = {{"id", std::string(skp_id)},
               {"tahun", year_or_null(*info, "tahun")},
               {"status", text_or_null(*info, "status")},
               {"pendekatan", text_or_null(*info, "pendekatan")},
               {"status_rgtk", copy_or_null(*info, "status_rgtk")},
               {"jabatan", text_or_null(*info, "pegawai_jabatan")},
               {"unit_kerja", text_or_null(*info, "pegawai_unit_kerja")},
               {"is_pmm", json_truthy(member(*info, "is_pmm"))},
               {"rhkCount", rhk_count}};
  return json{{"periods", std::move(out_periods)},
              {"penilaian", std::move(penilaian)},
              {"skpMeta", std::move(meta)}};
}

cdp::KinerjaResult<json> build_skp_summary(cdp::CdpContext& ctx, std::int64_t port,
                                           std::string_view skp_id) {
  return build_skp_summary([&](const std::string& path) { return get(ctx, port, path); }, skp_id);
}

}  // namespace sembrani::skp
