// The planner: a fixture period against its stored expected plan, then the rules one by one
// (slots, dates, bounds, round-robin, templates, realisation splits), each with figures worked
// out by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "daily/calendar.h"
#include "daily/planner.h"

namespace sembrani::daily {
namespace {

namespace fs = std::filesystem;

json read_fixture(const std::string& name) {
  fs::path path = fs::path(SEMBRANI_TESTS_DIR) / "daily" / "fixtures" / name;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = parse_json(text.str());
  EXPECT_TRUE(parsed) << path;
  return parsed.value_or(json());
}

// The classification is someone else's rule: a fixed answer that records how it was asked.
struct StandIn {
  generator::SentenceProfile profile{false, 3, 4};  // a head of section in finance
  std::vector<std::vector<std::string>> calls;
  generator::Classifier fn() {
    return [this](std::string_view position, std::string_view unit, std::string_view fallback,
                  std::string_view topic, bool head) {
      calls.push_back({std::string(position), std::string(unit), std::string(fallback),
                       std::string(topic), head ? "head" : "-"});
      return profile;
    };
  }
};

struct Planner {
  json renaksi;
  json daily = json::object();
  json templates = json::object();
  HolidayCalendar holidays = build_holiday_calendar({});
  ProfileFlags profile{"Analis Keuangan", "Dinas X"};
  StandIn classify;
  int year = 2025;

  Result<json> plan(const json& body) {
    auto fn = classify.fn();
    PlanContext ctx{templates, holidays, profile, fn, year};
    return plan_daily_activities(body, renaksi, daily, ctx);
  }
};

// One RHK item holding the given action plans directly.
json renaksi_data(const json& plans, const std::string& bagian = "individu") {
  return {
      {"rencana_aksi",
       {{{"bagian", bagian}, {"rhk_id", "rhk-1"}, {"rhk", "RHK satu"}, {"rencana_aksi", plans}}}}};
}

json plan_with(const std::string& id, const json& extra = json::object()) {
  json p = {{"id", id}, {"deskripsi", "Kegiatan " + id}};
  p.update(extra);
  return p;
}

std::vector<std::string> column(const json& rows, const char* key) {
  std::vector<std::string> out;
  for (const auto& r : rows)
    out.push_back(r[key].is_string() ? r[key].get<std::string>() : r[key].dump());
  return out;
}

using Strings = std::vector<std::string>;

TEST(PlanDailyActivities, FixturePeriodMatchesTheStoredPlan) {
  json fixture = read_fixture("plan_period.json");
  json expected = read_fixture("plan_expected.json");
  ASSERT_TRUE(fixture.is_object());
  ASSERT_TRUE(expected.is_object());
  for (const json& c : fixture["cases"]) {
    Planner p;
    p.renaksi = fixture["renaksi"];
    p.daily = fixture["daily"];
    p.templates = fixture["templates"];
    p.profile = profile_flags(fixture["profile"]);
    auto plan = p.plan(c["body"]);
    const std::string name = c["name"];
    ASSERT_TRUE(plan) << name << ": " << plan.error();
    ASSERT_TRUE(expected.contains(name)) << name << "\n" << dump_pretty(*plan);
    EXPECT_EQ(*plan, expected[name]) << name << "\n"
                                     << dump_pretty(json::diff(expected[name], *plan));
    // The period key has two hyphens: the id is everything after the first one.
    for (const auto& row : (*plan)["rows"]) ASSERT_EQ(row["periode_id"], "2025-3") << name;
  }
}

TEST(ProfileFlags, TakesTextsAndOnlyTheBooleanTrue) {
  ProfileFlags f = profile_flags(
      {{"jabatan", "Guru"}, {"unit_kerja", 5}, {"is_guru", true}, {"is_kadis", "true"}});
  EXPECT_EQ(f.jabatan, "Guru");
  EXPECT_EQ(f.unit_kerja, "");
  EXPECT_TRUE(f.is_guru);
  EXPECT_FALSE(f.is_kadis);
  ProfileFlags none = profile_flags(json::array());
  EXPECT_EQ(none.jabatan, "");
  EXPECT_FALSE(none.is_guru);
}

TEST(ParseClockMinutes, SignedWholeHoursAndMinutes) {
  struct Case {
    const char* in;
    std::optional<std::int64_t> out;
  };
  const Case cases[] = {
      {"07:30", 450},
      {"7:5", 425},
      {"25:99", 1599},
      {"-1:30", -30},
      {"+08:00", 480},
      {"08:00:59", 480},
      {"0800", std::nullopt},
      {":30", std::nullopt},
      {"08:", std::nullopt},
      {"08 :00", std::nullopt},
      {"a:b", std::nullopt},
      {"", std::nullopt},
      {"999999999999999999:00", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_clock_minutes(c.in), c.out) << c.in;
}

TEST(DaySlots, PresetsFridaysAndCustomSlots) {
  struct Case {
    const char* preset;
    json custom;
    std::optional<unsigned> weekday;
    std::vector<TimeSlot> out;
  };
  const std::vector<TimeSlot> standard = {
      {"08:00", "10:30", 150}, {"10:30", "12:00", 90}, {"13:00", "16:30", 210}};
  const std::vector<TimeSlot> sukabumi = {
      {"07:30", "10:00", 150}, {"10:00", "12:00", 120}, {"13:00", "16:00", 180}};
  const Case cases[] = {
      {"sukabumi", nullptr, 4, sukabumi},
      {"sukabumi", nullptr, std::nullopt, sukabumi},
      {"sukabumi",
       nullptr,
       5,
       {{"07:30", "09:30", 120}, {"09:30", "11:30", 120}, {"13:00", "16:30", 210}}},
      {"ramadan",
       nullptr,
       1,
       {{"08:00", "10:00", 120}, {"10:00", "12:00", 120}, {"12:30", "15:00", 150}}},
      {"ramadan",
       nullptr,
       5,
       {{"08:00", "10:00", 120}, {"10:00", "11:30", 90}, {"12:30", "15:30", 180}}},
      {"guru_0630",
       nullptr,
       2,
       {{"06:30", "09:30", 180}, {"09:30", "12:00", 150}, {"13:00", "15:00", 120}}},
      {"guru_0630",
       nullptr,
       5,
       {{"06:30", "09:30", 180}, {"09:30", "11:30", 120}, {"13:00", "15:30", 150}}},
      {"two_blocks", nullptr, 5, {{"08:00", "12:00", 240}, {"13:00", "16:30", 210}}},
      {"four_blocks",
       nullptr,
       5,
       {{"08:00", "10:00", 120},
        {"10:00", "12:00", 120},
        {"13:00", "15:00", 120},
        {"15:00", "16:30", 90}}},
      {"compact_early", nullptr, 5, sukabumi},
      {"standard", nullptr, 5, standard},
      {"", nullptr, 1, standard},
      {"Sukabumi", nullptr, 1, standard},
      {"custom", json::array(), 1, standard},
      {"custom", nullptr, 1, standard},
      {"custom",
       json::array({{{"start", "07:00"}, {"end", "11:00"}},
                    {{"start", "12:00"}, {"end", "12:00"}},
                    {{"start", 7}, {"end", "09:15"}},
                    {{"start", ""}},
                    "not an object"}),
       5,
       {{"07:00", "11:00", 240},
        {"12:00", "12:00", 120},
        {"08:00", "09:15", 75},
        {"", "10:00", 120},
        {"08:00", "10:00", 120}}},
      {"sukabumi", json::array({{{"start", "07:00"}, {"end", "11:00"}}}), 1, sukabumi},
  };
  for (const auto& c : cases) {
    const json* custom = c.custom.is_null() ? nullptr : &c.custom;
    EXPECT_EQ(day_slots(c.preset, custom, c.weekday), c.out)
        << c.preset << " " << c.custom.dump() << " " << c.weekday.value_or(9);
  }
}

TEST(WeekdayOf, RealDatesAsYearMonthDayReadsThem) {
  struct Case {
    const char* in;
    std::optional<unsigned> out;
  };
  const Case cases[] = {{"2025-08-17", 0},
                        {"2025-08-18", 1},
                        {"2025-05-23", 5},
                        {"2024-02-29", 4},
                        {"2025-02-29", std::nullopt},
                        // Month and day need not be written with two digits, nor the year four.
                        {"2025-8-17", 0},
                        {"2025-8-1", 5},
                        {"825-08-17", 0},
                        {"2025-08-017", std::nullopt},
                        {"20250-8-17", std::nullopt},
                        {"2025-8-17 ", std::nullopt},
                        {" 2025-8-17", std::nullopt},
                        {"2025/08/17", std::nullopt},
                        {"2025-13-1", std::nullopt},
                        {"2025--1", std::nullopt},
                        {"", std::nullopt},
                        {"hello", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(weekday_of(c.in), c.out) << c.in;
}

TEST(PlanDailyActivities, RefusesMoreDatesOrSlotsThanTheBounds) {
  Planner p;
  p.renaksi = renaksi_data(json::array({plan_with("a")}));
  auto dates = [](size_t n) {
    json list = json::array();
    for (size_t i = 0; i < n; ++i) list.push_back("2025-08-18");
    return list;
  };
  auto slots = [](size_t n) {
    json list = json::array();
    for (size_t i = 0; i < n; ++i) list.push_back({{"start", "08:00"}, {"end", "08:10"}});
    return list;
  };
  struct Case {
    json body;
    std::optional<std::string> error;
    size_t rows = 0;
  };
  json many_numbers = dates(400);
  for (int i = 0; i < 1000; ++i) many_numbers.push_back(i);  // not dates: ignored, not counted
  const Case cases[] = {
      {{{"targetDates", dates(400)}}, std::nullopt, 400 * 3},
      {{{"targetDates", dates(401)}}, kTooManyDates},
      {{{"targetDates", many_numbers}}, std::nullopt, 400 * 3},
      {{{"targetDates", {"2025-08-18"}}, {"slotPreset", "custom"}, {"customSlots", slots(24)}},
       std::nullopt,
       24},
      {{{"targetDates", {"2025-08-18"}}, {"slotPreset", "custom"}, {"customSlots", slots(25)}},
       kTooManySlots},
      // Slots the preset does not use are not planned, so they are not refused either.
      {{{"targetDates", {"2025-08-18"}}, {"slotPreset", "sukabumi"}, {"customSlots", slots(25)}},
       std::nullopt,
       3},
  };
  for (const auto& c : cases) {
    auto plan = p.plan(c.body);
    EXPECT_EQ(check_plan_bounds(c.body).has_value(), !c.error);
    if (c.error) {
      ASSERT_FALSE(plan);
      EXPECT_EQ(plan.error(), *c.error);
    } else {
      ASSERT_TRUE(plan) << plan.error();
      EXPECT_EQ((*plan)["rows"].size(), c.rows);
    }
  }
}

TEST(PlanDailyActivities, DateListFromRangeOrFromTheListedDates) {
  Planner p;
  p.renaksi = renaksi_data(json::array({plan_with("a")}));
  p.daily = {{"activities", {{{"date", "2025-08-20"}}}}};

  {  // A long range stops after its 400th day.
    auto plan = p.plan({{"startDate", "2025-01-01"}, {"endDate", "2026-12-31"}});
    ASSERT_TRUE(plan);
    ASSERT_EQ((*plan)["calendar"].size(), 400u);
    EXPECT_EQ((*plan)["calendar"].back()["date"], "2026-02-04");
    EXPECT_EQ((*plan)["endDate"], "2026-12-31");
  }
  {  // A range whose ends are written without leading zeros is read as the days they name.
    auto plan = p.plan({{"startDate", "2025-8-18"}, {"endDate", "2025-8-19"}});
    ASSERT_TRUE(plan);
    ASSERT_EQ((*plan)["calendar"].size(), 2u);
    EXPECT_EQ((*plan)["calendar"][0]["date"], "2025-08-18");
    EXPECT_EQ((*plan)["calendar"][0]["day"], "Sen");
  }
  {  // No usable range: a valid empty plan.
    for (json body : {json{{"startDate", "2025-02-01"}, {"endDate", "2025-01-31"}},
                      json{{"startDate", "2025-2-30"}, {"endDate", "2025-03-01"}},
                      json{{"targetDates", {1, 2}}}}) {
      auto plan = p.plan(body);
      ASSERT_TRUE(plan);
      EXPECT_EQ((*plan)["rows"], json::array()) << body.dump();
      EXPECT_EQ((*plan)["calendar"], json::array());
      EXPECT_EQ((*plan)["skipped"], json::array());
      EXPECT_EQ((*plan)["workingDays"], 0);
      EXPECT_EQ((*plan)["totalMinutesPerDay"], 0);
    }
  }
  {  // An empty body plans the current year, skipping the filled day.
    auto plan = p.plan(json::object());
    ASSERT_TRUE(plan);
    EXPECT_EQ((*plan)["startDate"], "2025-01-01");
    EXPECT_EQ((*plan)["endDate"], "2025-12-31");
    EXPECT_EQ((*plan)["slotPreset"], "sukabumi");
    EXPECT_EQ((*plan)["realizationMode"], "one_each");
    EXPECT_EQ((*plan)["calendar"].size(), 365u);
    EXPECT_EQ((*plan)["totalMinutesPerDay"], 450);
    bool filled_seen = false;
    for (const auto& e : (*plan)["calendar"])
      if (e["date"] == "2025-08-20") filled_seen = e["status"] == "filled";
    EXPECT_TRUE(filled_seen);
  }
  {  // Listed dates win over the range and keep duplicates; texts that are no dates are planned.
    auto plan = p.plan({{"startDate", "2025-01-01"},
                        {"endDate", "2025-01-31"},
                        {"targetDates", {"2025-08-17", "2025-08-18", "2025-08-18", "soon"}}});
    ASSERT_TRUE(plan);
    EXPECT_EQ(column((*plan)["calendar"], "status"),
              (Strings{"weekend", "planned", "planned", "planned"}));
    EXPECT_EQ((*plan)["skipped"], json::array({{{"date", "2025-08-17"}, {"reason", "Minggu"}}}));
    EXPECT_EQ((*plan)["workingDays"], 2);  // distinct dates
    EXPECT_EQ((*plan)["calendar"][3]["day"], "");
    EXPECT_EQ((*plan)["rows"].back()["day_name"], "");
  }
}

TEST(PlanDailyActivities, SkipsWeekendsHolidaysLeaveAndFilledDays) {
  Planner p;
  p.renaksi = renaksi_data(json::array({plan_with("a")}));
  p.daily = {{"activities", {{{"date", "2025-08-20"}}, {{"date", "2025-08-21"}}}}};
  const json dates = {"2025-05-29", "2025-08-17", "2025-08-19", "2025-08-20", "2025-08-21"};
  struct Case {
    json extra;
    Strings status;
  };
  const Case cases[] = {
      {{{"customHolidays", {" 2025-08-19 ", "2025-8-21", 20250821}}},
       {"holiday", "weekend", "holiday", "filled", "filled"}},
      {{{"customHolidays", json::array()}, {"skipExisting", false}},
       {"holiday", "weekend", "planned", "planned", "planned"}},
      {{{"skipExisting", "false"}}, {"holiday", "weekend", "planned", "filled", "filled"}},
      {{{"skipExisting", 0}}, {"holiday", "weekend", "planned", "filled", "filled"}},
  };
  for (const auto& c : cases) {
    json body = {{"targetDates", dates}};
    body.update(c.extra);
    auto plan = p.plan(body);
    ASSERT_TRUE(plan);
    EXPECT_EQ(column((*plan)["calendar"], "status"), c.status) << c.extra.dump();
  }
  auto plan = p.plan({{"targetDates", dates}, {"customHolidays", {" 2025-08-19 "}}});
  ASSERT_TRUE(plan);
  EXPECT_EQ((*plan)["skipped"],
            json::parse(R"([{"date":"2025-05-29","reason":"Kenaikan Yesus Kristus"},
                            {"date":"2025-08-17","reason":"Minggu"},
                            {"date":"2025-08-19","reason":"Libur/Cuti Manual"},
                            {"date":"2025-08-20","reason":"Sudah ada kegiatan"},
                            {"date":"2025-08-21","reason":"Sudah ada kegiatan"}])"));
  EXPECT_EQ((*plan)["calendar"][0],
            json::parse(R"({"date":"2025-05-29","day":"Kam","status":"holiday",
                            "note":"Kenaikan Yesus Kristus"})"));
  EXPECT_EQ((*plan)["calendar"][3]["note"], "Sudah terisi");
  EXPECT_EQ((*plan)["existingCount"], 2);

  // Days listed without their leading zeros are the same days: a holiday, a filled day and a
  // working day, each under its ten-character date.
  plan = p.plan({{"targetDates", {"2025-5-29", "2025-8-20", "2025-8-22"}}});
  ASSERT_TRUE(plan);
  EXPECT_EQ(column((*plan)["calendar"], "status"), (Strings{"holiday", "filled", "planned"}));
  EXPECT_EQ(column((*plan)["calendar"], "date"),
            (Strings{"2025-05-29", "2025-08-20", "2025-08-22"}));
  EXPECT_EQ((*plan)["rows"].back()["date"], "2025-08-22");
  EXPECT_EQ((*plan)["filledDates"], json::array({"2025-08-20", "2025-08-21"}));
}

TEST(PlanDailyActivities, RowsTakeThePlansInTurnAcrossDays) {
  Planner p;
  p.renaksi = renaksi_data(json::array({plan_with("a"), plan_with("b")}));
  auto plan = p.plan({{"targetDates", {"2025-05-22", "2025-05-23"}}});
  ASSERT_TRUE(plan);
  const json& rows = (*plan)["rows"];
  EXPECT_EQ(column(rows, "renaksi_id"), (Strings{"a", "b", "a", "b", "a", "b"}));
  EXPECT_EQ(column(rows, "temp_id"),
            (Strings{"plan_0", "plan_1", "plan_2", "plan_3", "plan_4", "plan_5"}));
  EXPECT_EQ(column(rows, "start"), (Strings{"07:30", "10:00", "13:00", "07:30", "09:30", "13:00"}));
  EXPECT_EQ(column(rows, "end"), (Strings{"10:00", "12:00", "16:00", "09:30", "11:30", "16:30"}));
  EXPECT_EQ(column(rows, "day_name"),
            (Strings{"Kamis", "Kamis", "Kamis", "Jumat", "Jumat", "Jumat"}));
  EXPECT_EQ((*plan)["totalMinutesPerDay"], 450);
  EXPECT_EQ((*plan)["calendar"][1]["note"], "3 blok");
  // The variant index is the row's running number, so consecutive rows of one plan differ.
  EXPECT_NE(rows[0]["kegiatan"], rows[2]["kegiatan"]);
  // Each plan is classified once, with the profile's texts and its own.
  ASSERT_EQ(p.classify.calls.size(), 2u);
  EXPECT_EQ(p.classify.calls[0],
            (Strings{"Analis Keuangan", "Dinas X", "RHK satu", "Kegiatan a", "-"}));
}

TEST(PlanDailyActivities, SentencesComeFromTemplatesBeforeTheGenerator) {
  Planner p;
  const std::string long_line(300, 'x');
  p.renaksi = renaksi_data(json::array({plan_with("a"), plan_with("b"), plan_with("c")}));
  p.templates = {{"a", {"satu", " dua ", "", "tiga"}},
                 {"b", json::array()},  // its own empty entry: generated, not the RHK's lines
                 {"rhk-1", {"baris RHK"}},
                 {"c", {long_line}}};
  auto plan = p.plan({{"targetDates", {"2025-08-18", "2025-08-19", "2025-08-20", "2025-08-21"}}});
  ASSERT_TRUE(plan);
  const json& rows = (*plan)["rows"];  // 12 rows: a at 0,3,6,9; b at 1,4,7,10; c at 2,5,8,11
  EXPECT_EQ(rows[0]["kegiatan"], "satu");
  EXPECT_EQ(rows[3]["kegiatan"], "dua");
  EXPECT_EQ(rows[6]["kegiatan"], "tiga");
  EXPECT_EQ(rows[9]["kegiatan"], "satu");
  EXPECT_EQ(rows[1]["kegiatan"],
            generator::compose_activity_text(p.classify.profile, "Kegiatan b", "RHK satu", 1));
  EXPECT_EQ(rows[4]["kegiatan"],
            generator::compose_activity_text(p.classify.profile, "Kegiatan b", "RHK satu", 4));
  EXPECT_EQ(rows[2]["kegiatan"], std::string(255, 'x'));

  p.templates = {{"rhk-1", {"baris RHK"}}};  // no entry of the plan's own: the RHK's lines
  plan = p.plan({{"targetDates", {"2025-08-18"}}});
  ASSERT_TRUE(plan);
  EXPECT_EQ(column((*plan)["rows"], "kegiatan"), (Strings{"baris RHK", "baris RHK", "baris RHK"}));
}

TEST(PlanDailyActivities, RealisationSplits) {
  struct Case {
    const char* mode;
    json target;  // the plan's target_renaksi (null: none)
    size_t rows;  // rows of the one plan: 3 per date
    Strings figures;
    json extra = json::object();
  };
  const Case cases[] = {
      {"one_each", "10", 6, {"1", "1", "1", "1", "1", "1"}},
      {"custom_value", "10", 3, {"7", "7", "7"}, {{"customRealizationValue", 7}}},
      {"custom_value", "10", 3, {"1", "1", "1"}, {{"customRealizationValue", 1}}},
      {"custom_value", "10", 3, {"1", "1", "1"}, {{"customRealizationValue", "7"}}},
      {"by_target", "2", 6, {"1", "1", "1", "1", "1", "1"}},
      {"by_target", "0,4", 3, {"1", "1", "1"}},
      {"by_target", "abc", 3, {"1", "1", "1"}},
      {"by_target", 7, 3, {"3", "2", "2"}},
      {"over_10", "10", 3, {"4", "4", "3"}},
      {"over_10", "3", 3, {"1", "1", "1"}},
      {"over_10", "100", 3, {"37", "37", "37"}},  // 100 x 1.1 is just above 110: 111
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.figures.size(), c.rows) << c.mode;
    Planner p;
    p.renaksi = renaksi_data(json::array({plan_with("a", {{"target_renaksi", c.target}})}));
    json dates = json::array();
    for (size_t i = 0; i < c.rows / 3; ++i) dates.push_back("2025-08-18");
    json body = {{"targetDates", dates}, {"realizationMode", c.mode}};
    body.update(c.extra);
    auto plan = p.plan(body);
    ASSERT_TRUE(plan);
    EXPECT_EQ(column((*plan)["rows"], "realisasi_activity"), c.figures)
        << c.mode << " " << c.target.dump();
  }
}

// Splits over a custom slot count, so the row count is exactly what each case needs.
TEST(PlanDailyActivities, RealisationSplitsOverGroups) {
  auto plan_rows = [](const json& plans, const char* mode, size_t slots, size_t dates,
                      const std::string& bagian = "individu") {
    Planner p;
    p.renaksi = renaksi_data(plans, bagian);
    json custom = json::array(), list = json::array();
    for (size_t i = 0; i < slots; ++i) custom.push_back({{"start", "08:00"}, {"end", "08:05"}});
    for (size_t i = 0; i < dates; ++i) list.push_back("2025-08-18");
    auto plan = p.plan({{"targetDates", list},
                        {"slotPreset", "custom"},
                        {"customSlots", custom},
                        {"realizationMode", mode}});
    EXPECT_TRUE(plan);
    return plan ? (*plan)["rows"] : json::array();
  };
  {  // 12,6 (decimal comma) rounds to 13 over 5 rows.
    json rows =
        plan_rows(json::array({plan_with("a", {{"target_renaksi", "12,6"}})}), "split", 5, 1);
    EXPECT_EQ(column(rows, "realisasi_activity"), (Strings{"3", "3", "3", "2", "2"}));
  }
  {  // over_10 with target 10 over 4 rows: 11.
    json rows = plan_rows(json::array({plan_with("a", {{"target", "10"}})}), "over_10", 4, 1);
    EXPECT_EQ(column(rows, "realisasi_activity"), (Strings{"3", "3", "3", "2"}));
  }
  {  // Each plan is its own group, over interleaved rows.
    json rows = plan_rows(json::array({plan_with("a", {{"target_renaksi", "5"}}),
                                       plan_with("b", {{"target_renaksi", "1"}})}),
                          "split", 4, 1);
    EXPECT_EQ(column(rows, "realisasi_activity"), (Strings{"3", "1", "2", "1"}));
  }
  {  // percent_100: 34, 33, 33, the last row done.
    json rows = plan_rows(json::array({plan_with("a")}), "percent_100", 3, 1);
    EXPECT_EQ(column(rows, "realisasi_activity"), (Strings{"34", "33", "33"}));
    EXPECT_EQ(column(rows, "is_selesai"), (Strings{"0", "0", "1"}));
    EXPECT_EQ(column(rows, "satuan_activity"), (Strings{"persen", "persen", "persen"}));
    EXPECT_EQ(column(rows, "satuan_label"), (Strings{"persen", "persen", "persen"}));
    EXPECT_EQ(column(rows, "force_satuan"), (Strings{"true", "true", "true"}));
  }
  {  // percent_100 over 150 rows: 1 each.
    json rows = plan_rows(json::array({plan_with("a")}), "percent_100", 15, 10);
    ASSERT_EQ(rows.size(), 150u);
    for (const auto& r : rows) EXPECT_EQ(r["realisasi_activity"], "1");
    EXPECT_EQ(rows.back()["is_selesai"], "1");
  }
  {  // Organisation plans group under their organisation id.
    json rows = plan_rows(json::array({plan_with("o", {{"target_renaksi", "4"}})}), "split", 3, 1,
                          "organisasi");
    EXPECT_EQ(column(rows, "realisasi_activity"), (Strings{"2", "1", "1"}));
  }
}

TEST(PlanDailyActivities, OrganisationTrajectoryAndSelection) {
  Planner p;
  p.renaksi = {{"rencana_aksi",
                {{{"bagian", "organisasi"},
                  {"rhk_id", "rhk-o"},
                  {"rhk", "RHK organisasi"},
                  {"indikators", {{{"id", "ind-o"}, {"target", "3 Kegiatan"}}}},
                  {"rencana_aksi",
                   {plan_with("o", {{"is_trajectory", 1}}),
                    plan_with("t", {{"is_trajectory", "1"}, {"satuan_renaksi", "Kali"}}),
                    plan_with("n", {{"is_trajectory", nullptr}}),
                    plan_with("z", {{"is_trajectory", "0"}})}}}}}};
  auto plan = p.plan({{"targetDates", {"2025-08-18", "2025-08-19"}}, {"isSelesai", "1"}});
  ASSERT_TRUE(plan);
  const json& rows = (*plan)["rows"];
  const json& o = rows[0];
  EXPECT_EQ(o["renaksi_id"], nullptr);
  EXPECT_EQ(o["rhk_id"], nullptr);
  EXPECT_EQ(o["indikator_id"], nullptr);
  EXPECT_EQ(o["renaksi_organisasi_id"], "o");
  EXPECT_EQ(o["rhk_organisasi_id"], "rhk-o");
  EXPECT_EQ(o["indikator_organisasi_id"], "ind-o");
  EXPECT_EQ(o["bagian"], "organisasi");
  EXPECT_EQ(column(rows, "is_trajectory"), (Strings{"1", "1", "1", "0", "1", "1"}));
  EXPECT_EQ(column(rows, "satuan_activity"), (Strings{"", "", "", "Kegiatan", "", ""}));
  EXPECT_EQ(column(rows, "satuan_label"),
            (Strings{"Kegiatan", "Kali", "Kegiatan", "Kegiatan", "Kegiatan", "Kali"}));
  EXPECT_EQ(column(rows, "is_selesai"), (Strings{"0", "0", "0", "1", "0", "0"}));

  auto selected = p.plan({{"targetDates", {"2025-08-18"}}, {"selectedRenaksiIds", {"z", "o"}}});
  ASSERT_TRUE(selected);
  EXPECT_EQ(column((*selected)["renaksis"], "id"), (Strings{"o", "z"}));  // their own order

  for (json ids : {json{"nope"}, json{"nope", 3}}) {
    auto none = p.plan({{"selectedRenaksiIds", ids}});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), kNoRenaksi);
  }
  p.renaksi = json::object();
  auto empty = p.plan(json::object());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), kNoRenaksi);
}

}  // namespace
}  // namespace sembrani::daily
