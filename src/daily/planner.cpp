#include "daily/planner.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>

#include "generator/number.h"
#include "generator/target.h"
#include "skp/read_model.h"
#include "util/text.h"
#include "util/time.h"

namespace sembrani::daily {

namespace {

constexpr std::array<const char*, 7> kDayNames = {"Minggu", "Senin", "Selasa", "Rabu",
                                                  "Kamis",  "Jumat", "Sabtu"};
constexpr std::array<const char*, 7> kDayShort = {"Min", "Sen", "Sel", "Rab", "Kam", "Jum", "Sab"};

constexpr const char* kDefaultPreset = "sukabumi";
constexpr const char* kDefaultMode = "one_each";
constexpr const char* kOrganisasi = "organisasi";
constexpr const char* kIndividu = "individu";
constexpr const char* kFilledReason = "Sudah ada kegiatan";
constexpr const char* kFilledNote = "Sudah terisi";
constexpr const char* kPercentUnit = "persen";

std::vector<std::string> texts_of(const json* list) {
  std::vector<std::string> out;
  if (!list) return out;
  for (const json& e : *list)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

size_t count_texts(const json* list) {
  size_t n = 0;
  if (list)
    for (const json& e : *list) n += e.is_string();
  return n;
}

std::string day_text(std::chrono::sys_days day) {
  std::chrono::year_month_day ymd{day};
  return fmt::format("{:04}-{:02}-{:02}", int(ymd.year()), unsigned(ymd.month()),
                     unsigned(ymd.day()));
}

// The dates to consider: the page's own list when it sent one, else every day of the range,
// at most kMaxPlanDates of them.
std::vector<std::string> plan_dates(const json& body, const std::string& start,
                                    const std::string& end) {
  const json* target = list_of(body, "targetDates");
  if (target && !target->empty()) {
    // A listed day is written as the calendar, the holidays and e-Kinerja's activities write it
    // ("2025-8-17" is "2025-08-17"), or the holiday and filled-day checks below would miss it
    // and plan a row on a holiday or beside the day's activities. A text that is no day stays.
    std::vector<std::string> dates = texts_of(target);
    for (std::string& d : dates)
      if (auto day = date_of(d)) d = day_text(*day);
    return dates;
  }
  std::vector<std::string> dates;
  auto from = date_of(start), to = date_of(end);
  if (!from || !to || *from > *to) return dates;
  for (auto d = *from; d <= *to && dates.size() < kMaxPlanDates; d += std::chrono::days{1})
    dates.push_back(day_text(d));
  return dates;
}

// Building the list of action plans that activities are spread over.
struct RenaksiCollector {
  std::string bagian, rhk_id, rhk_text;
  const json* indicators = nullptr;
  json rows = json::array();
  std::unordered_set<std::string> taken;
};

const json* chosen_indicator(const RenaksiCollector& ctx, const json& plan, const json* passed) {
  if (auto wanted = text_of(plan, "skp_indikator_id"); wanted && ctx.indicators) {
    for (const json& ind : *ctx.indicators)
      if (text_of(ind, "id") == wanted) return &ind;
  }
  if (passed) return passed;
  if (ctx.indicators && !ctx.indicators->empty()) return &ctx.indicators->front();
  return nullptr;
}

void extract_renaksi_row(RenaksiCollector& ctx, const json& plan, const json* indicator) {
  auto id = text_of(plan, "id");
  if (!id || id->empty() || !ctx.taken.insert(*id).second) return;
  const json* ind = chosen_indicator(ctx, plan, indicator);
  json row = plan;
  row["bagian"] = ctx.bagian;
  row["rhk_id"] = ctx.rhk_id;
  row["rhk_text"] = ctx.rhk_text;
  if (const json* own = member(plan, "skp_indikator_id"))
    row["indikator_id"] = *own;
  else if (const json* ind_id = ind ? member(*ind, "id") : nullptr)
    row["indikator_id"] = *ind_id;
  else
    row["indikator_id"] = nullptr;
  const json* ind_target = ind ? member(*ind, "target") : nullptr;
  row["indikator_target"] = ind_target ? *ind_target : json("");
  auto unit = text_of(plan, "satuan_renaksi");
  if (!unit || unit->empty()) {
    auto target = ind ? text_of(*ind, "target") : std::nullopt;
    unit = target ? generator::parse_target_with_unit(*target).unit : generator::kDefaultUnit;
  }
  row["unit"] = *unit;
  ctx.rows.push_back(std::move(row));
}

json collect_renaksis(const json& renaksi_data) {
  RenaksiCollector ctx;
  const json* items = list_of(renaksi_data, "rencana_aksi");
  if (!items) return ctx.rows;
  for (const json& item : *items) {
    ctx.bagian = text_of(item, "bagian").value_or(kIndividu);
    ctx.rhk_id = text_of(item, "rhk_id").value_or("");
    ctx.rhk_text = text_of(item, "rhk").value_or("");
    ctx.indicators = list_of(item, "indikators");
    if (const json* own = list_of(item, "rencana_aksi"))
      for (const json& plan : *own) extract_renaksi_row(ctx, plan, nullptr);
    if (ctx.indicators)
      for (const json& ind : *ctx.indicators)
        if (const json* plans = list_of(ind, "rencana_aksi"))
          for (const json& plan : *plans) extract_renaksi_row(ctx, plan, &ind);
  }
  return ctx.rows;
}

// A figure the service wrote as text or as a number, the way it reads back as text.
std::string text_form(const json& value) {
  return value.is_string() ? value.get<std::string>() : dump_compact(value);
}

// JSON objects keep their members sorted; a reply of a whole year holds thousands of them, so
// they are built member by member in that order (each insertion then lands at the end) instead
// of through initializer lists, which copy every member once more.
class ObjectBuilder {
 public:
  ObjectBuilder& put(const char* key, json value) {
    obj_.emplace_hint(obj_.end(), key, std::move(value));
    return *this;
  }
  json done() { return json(std::move(obj_)); }

 private:
  json::object_t obj_;
};

// What every row mapped to one action plan shares; worked out once per plan, not per row.
struct PlanShape {
  const json* renaksi = nullptr;
  std::string id, rhk_text, deskripsi;
  std::vector<std::string> lines;  // the stored template lines; empty: generated sentences
  std::optional<generator::SentenceProfile> profile;  // classified on first use
  // The row members that come from the plan alone.
  json bagian, renaksi_id, renaksi_organisasi_id, rhk_id, rhk_organisasi_id, indikator_id,
      indikator_organisasi_id, renaksi_label, is_trajectory, satuan_activity, satuan_label,
      is_selesai;
};

std::vector<std::string> usable_lines(const json& list) {
  std::vector<std::string> out;
  for (const json& e : list) {
    if (!e.is_string()) continue;
    std::string line = trim(e.get_ref<const std::string&>());
    if (!line.empty()) out.push_back(std::move(line));
  }
  return out;
}

struct Options {
  std::string skp_id, periode, periode_id, preset, mode, link, is_selesai;
  const json* custom_slots = nullptr;
  bool skip_existing = true;
  bool is_kadis = false;
  std::uint64_t custom_value = 1;
};

PlanShape shape_of(const json& renaksi, const json& templates, const Options& o) {
  PlanShape s;
  s.renaksi = &renaksi;
  s.id = text_of(renaksi, "id").value_or("");
  s.rhk_text = text_of(renaksi, "rhk_text").value_or("");
  s.deskripsi = text_of(renaksi, "deskripsi").value_or("");
  std::string rhk_id = text_of(renaksi, "rhk_id").value_or("");
  std::string unit = text_of(renaksi, "unit").value_or(generator::kDefaultUnit);
  const bool org = text_of(renaksi, "bagian") == kOrganisasi;
  const json* ind = member(renaksi, "indikator_id");
  json ind_id = ind ? *ind : json(nullptr);
  const json* traj = member(renaksi, "is_trajectory");
  std::string trajectory = !traj || traj->is_null() ? "1" : text_form(*traj);
  const bool measured = trajectory == "1";

  s.bagian = text_of(renaksi, "bagian").value_or(kIndividu);
  s.renaksi_id = org ? json(nullptr) : json(s.id);
  s.renaksi_organisasi_id = org ? json(s.id) : json(nullptr);
  s.rhk_id = org ? json(nullptr) : json(rhk_id);
  s.rhk_organisasi_id = org ? json(rhk_id) : json(nullptr);
  s.indikator_id = org ? json(nullptr) : ind_id;
  s.indikator_organisasi_id = org ? ind_id : json(nullptr);
  s.renaksi_label = s.deskripsi;
  s.is_trajectory = trajectory;
  // A measured (trajectory) plan counts its realisation up over the periods: its activities
  // carry no unit of their own and are never the one that completes it.
  s.satuan_activity = measured ? std::string() : unit;
  s.satuan_label = unit;
  s.is_selesai = measured ? std::string("0") : o.is_selesai;

  if (templates.is_object()) {
    // The RHK's lines serve only when the plan has no entry of its own: an emptied entry means
    // "write sentences for this plan", not "borrow the RHK's".
    const json* found = member(templates, s.id);
    if (!found) found = member(templates, rhk_id);
    if (found && found->is_array()) s.lines = usable_lines(*found);
  }
  return s;
}

struct PlanDay {
  std::string date, day_name;
};

// One planned row before it becomes JSON.
struct RowDraft {
  size_t day;    // index into the planned days
  size_t shape;  // index into the plans
  TimeSlot slot;
  std::string kegiatan;
  std::uint64_t realisasi = 1;
  bool percent = false;       // percent_100: the unit becomes "persen"
  bool percent_last = false;  // percent_100: the group's last row completes the plan
};

std::uint64_t saturating_u64(double v) {
  // 2^64 is exactly representable; anything at or above it saturates.
  constexpr double kLimit = 18446744073709551616.0;
  if (!(v > 0)) return 0;
  if (v >= kLimit) return std::numeric_limits<std::uint64_t>::max();
  return std::uint64_t(v);
}

// The figure a group of rows adds up to: the plan's target, rounded, by default.
std::uint64_t group_target(const json& renaksi, bool over_10) {
  double value = 0;
  const json* t = member(renaksi, "target_renaksi");
  if (!t) t = member(renaksi, "target");
  if (t)
    if (auto v = generator::parse_decimal(text_form(*t))) value = *v;
  std::uint64_t total = value > 0 ? saturating_u64(std::round(value)) : 1;
  if (over_10 && total > 3) total = saturating_u64(std::ceil(double(total) * 1.1));
  return total;
}

// Rows group by their action plan. Every plan in the list has its own non-empty id, so the
// plan's index is the group.
void apply_realisation(std::vector<RowDraft>& rows, const Options& o,
                       const std::vector<PlanShape>& shapes) {
  if (o.mode == kDefaultMode) return;  // every row already carries 1
  if (o.mode == "custom_value") {
    for (RowDraft& row : rows) row.realisasi = o.custom_value;
    return;
  }
  std::vector<std::vector<RowDraft*>> groups(shapes.size());
  for (RowDraft& row : rows) groups[row.shape].push_back(&row);
  for (size_t g = 0; g < groups.size(); ++g) {
    auto& group = groups[g];
    const std::uint64_t n = group.size();
    if (n == 0) continue;
    if (o.mode == "percent_100") {
      for (std::uint64_t i = 0; i < n; ++i) {
        group[i]->realisasi = n > 100 ? 1 : 100 / n + (i < 100 % n ? 1 : 0);
        group[i]->percent = true;
        group[i]->percent_last = i + 1 == n;
      }
      continue;
    }
    const std::uint64_t total = group_target(*shapes[g].renaksi, o.mode == "over_10");
    for (std::uint64_t i = 0; i < n; ++i)
      group[i]->realisasi = n < total ? total / n + (i < total % n ? 1 : 0) : 1;
  }
}

json row_json(size_t c, const RowDraft& d, const PlanDay& day, const PlanShape& s,
              const Options& o) {
  ObjectBuilder b;
  b.put("bagian", s.bagian)
      .put("bukti_eviden", o.link)
      .put("date", day.date)
      .put("date_formatted", day.date)
      .put("day_name", day.day_name)
      .put("end", d.slot.end);
  if (d.percent) b.put("force_satuan", true);
  b.put("indikator_id", s.indikator_id)
      .put("indikator_organisasi_id", s.indikator_organisasi_id)
      .put("is_cuti", "0")
      .put("is_selesai", d.percent ? json(d.percent_last ? "1" : "0") : s.is_selesai)
      .put("is_trajectory", s.is_trajectory)
      .put("kegiatan", take_chars(d.kegiatan, kKegiatanMaxChars))
      .put("minutes", d.slot.minutes)
      .put("periode_id", o.periode_id)
      .put("realisasi_activity", std::to_string(d.realisasi))
      .put("renaksi_id", s.renaksi_id)
      .put("renaksi_label", s.renaksi_label)
      .put("renaksi_organisasi_id", s.renaksi_organisasi_id)
      .put("rhk_id", s.rhk_id)
      .put("rhk_organisasi_id", s.rhk_organisasi_id)
      .put("satuan_activity", d.percent ? json(kPercentUnit) : s.satuan_activity)
      .put("satuan_label", d.percent ? json(kPercentUnit) : s.satuan_label)
      .put("selected", true)
      .put("skp_id", o.skp_id)
      .put("start", d.slot.start)
      .put("temp_id", fmt::format("plan_{}", c));
  return b.done();
}

json calendar_entry(const std::string& date, const std::string& day, const char* status,
                    std::string note) {
  return ObjectBuilder()
      .put("date", date)
      .put("day", day)
      .put("note", std::move(note))
      .put("status", status)
      .done();
}

Options read_options(const json& body) {
  Options o;
  o.skp_id = text_of(body, "skpId").value_or("");
  o.periode = text_of(body, "periode").value_or("");
  // Taken once from the key: rows carry the id and the push sends it as it is, because cutting
  // an id again at its own hyphen would name another period.
  o.periode_id = skp::extract_periode_id(o.periode);
  o.preset = text_of(body, "slotPreset").value_or(kDefaultPreset);
  o.custom_slots = list_of(body, "customSlots");
  o.skip_existing = bool_of(body, "skipExisting") != false;
  o.link = text_of(body, "defaultLink").value_or("");
  o.is_selesai = text_of(body, "isSelesai").value_or("1");
  o.mode = text_of(body, "realizationMode").value_or(kDefaultMode);
  auto custom = int_of(body, "customRealizationValue");
  o.custom_value = custom && *custom >= 2 ? std::uint64_t(*custom) : 1;
  o.is_kadis = bool_of(body, "isKadis").value_or(false);
  return o;
}

}  // namespace

ProfileFlags profile_flags(const json& profile) {
  return {text_of(profile, "jabatan").value_or(""), text_of(profile, "unit_kerja").value_or(""),
          bool_of(profile, "is_guru").value_or(false),
          bool_of(profile, "is_kadis").value_or(false)};
}

Status check_plan_bounds(const json& body) {
  if (count_texts(list_of(body, "targetDates")) > kMaxPlanDates) return fail(kTooManyDates);
  const json* slots = list_of(body, "customSlots");
  if (text_of(body, "slotPreset") == "custom" && slots && slots->size() > kMaxCustomSlots)
    return fail(kTooManySlots);
  return {};
}

Result<json> plan_daily_activities(const json& body, const json& renaksi_data,
                                   const json& daily_data, const PlanContext& ctx) {
  if (auto bounds = check_plan_bounds(body); !bounds) return fail(bounds.error());

  HolidayCalendar holidays = ctx.holidays;
  if (const json* custom = list_of(body, "customHolidays")) add_custom_holidays(holidays, *custom);

  std::set<std::string> filled;
  size_t existing = 0;
  if (const json* activities = list_of(daily_data, "activities")) {
    existing = activities->size();
    for (const json& a : *activities)
      if (auto date = text_of(a, "date")) filled.insert(std::move(*date));
  }

  json renaksis = collect_renaksis(renaksi_data);
  std::vector<std::string> selected = texts_of(list_of(body, "selectedRenaksiIds"));
  if (!selected.empty()) {
    std::unordered_set<std::string> wanted(selected.begin(), selected.end());
    json kept = json::array();
    for (json& r : renaksis)
      if (wanted.contains(text_of(r, "id").value_or(""))) kept.push_back(std::move(r));
    renaksis = std::move(kept);
  }
  if (renaksis.empty()) return fail(kNoRenaksi);

  Options o = read_options(body);
  std::string start = text_of(body, "startDate").value_or("");
  std::string end = text_of(body, "endDate").value_or("");
  if (start.empty()) start = fmt::format("{}-01-01", ctx.current_year);
  if (end.empty()) end = fmt::format("{}-12-31", ctx.current_year);
  std::vector<std::string> dates = plan_dates(body, start, end);

  std::vector<PlanShape> shapes;
  shapes.reserve(renaksis.size());
  for (const json& r : renaksis) shapes.push_back(shape_of(r, ctx.templates, o));

  json calendar = json::array(), skipped = json::array();
  std::vector<PlanDay> days;
  std::vector<RowDraft> drafts;
  std::set<std::string> planned;
  for (const std::string& date : dates) {
    auto weekday = weekday_of(date);
    std::string day_name = weekday ? kDayNames[*weekday] : "";
    std::string day = weekday ? kDayShort[*weekday] : "";
    auto skip = [&](const char* status, const std::string& reason, const std::string& note) {
      skipped.push_back(ObjectBuilder().put("date", date).put("reason", reason).done());
      calendar.push_back(calendar_entry(date, day, status, note));
    };
    if (weekday && (*weekday == 0 || *weekday == 6)) {
      skip("weekend", day_name, day_name);
      continue;
    }
    if (auto h = holidays.find(date); h != holidays.end()) {
      skip("holiday", h->second, h->second);
      continue;
    }
    if (o.skip_existing && filled.contains(date)) {
      skip("filled", kFilledReason, kFilledNote);
      continue;
    }
    std::vector<TimeSlot> slots = day_slots(o.preset, o.custom_slots, weekday);
    calendar.push_back(calendar_entry(date, day, "planned", fmt::format("{} blok", slots.size())));
    planned.insert(date);
    days.push_back({date, day_name});
    for (TimeSlot& slot : slots) {
      const size_t c = drafts.size();
      const size_t index = c % shapes.size();
      PlanShape& s = shapes[index];
      const std::uint64_t cycle = c / shapes.size();
      std::string kegiatan;
      if (!s.lines.empty()) {
        kegiatan = s.lines[cycle % s.lines.size()];
      } else {
        if (!s.profile)
          s.profile = ctx.classify(ctx.profile.jabatan, ctx.profile.unit_kerja, s.rhk_text,
                                   s.deskripsi, o.is_kadis);
        kegiatan = generator::compose_activity_text(*s.profile, s.deskripsi, s.rhk_text, c);
      }
      drafts.push_back({days.size() - 1, index, std::move(slot), std::move(kegiatan)});
    }
  }

  apply_realisation(drafts, o, shapes);

  json rows = json::array();
  rows.get_ref<json::array_t&>().reserve(drafts.size());
  std::uint64_t minutes_first_day = 0;
  for (size_t c = 0; c < drafts.size(); ++c) {
    const RowDraft& d = drafts[c];
    // The first row's date may be listed twice; every row of that date counts.
    if (days[d.day].date == days[drafts.front().day].date) minutes_first_day += d.slot.minutes;
    rows.push_back(row_json(c, d, days[d.day], shapes[d.shape], o));
  }
  json filled_dates = json::array();
  for (const auto& d : filled) filled_dates.push_back(d);

  return json{
      {"skpId", o.skp_id},
      {"periode", o.periode},
      {"startDate", start},
      {"endDate", end},
      {"slotPreset", o.preset},
      {"realizationMode", o.mode},
      {"totalMinutesPerDay", minutes_first_day},
      {"workingDays", planned.size()},
      {"existingCount", existing},
      {"filledDates", std::move(filled_dates)},
      {"renaksis", std::move(renaksis)},
      {"calendar", std::move(calendar)},
      {"rows", std::move(rows)},
      {"skipped", std::move(skipped)},
  };
}

}  // namespace sembrani::daily
