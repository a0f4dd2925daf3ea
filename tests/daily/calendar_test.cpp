// The days off: the built-in table as written down, the remote override laid over it, the
// account's own leave dates, and the holiday route's answer from a stored account.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "daily/builtin_holidays.h"
#include "daily/calendar.h"
#include "db/accounts.h"
#include "support/storage_fixture.h"

namespace sembrani::daily {
namespace {

TEST(BuiltinHolidays, MatchTheWrittenTable) {
  std::span<const BuiltinHoliday> table = kBuiltinHolidays;
  ASSERT_EQ(table.size(), 63u);
  EXPECT_EQ(table.front().date, "2025-01-01");
  EXPECT_EQ(table.front().name, "Tahun Baru Masehi");
  EXPECT_EQ(table.back().date, "2030-12-25");
  EXPECT_EQ(table.back().name, "Hari Raya Natal");
  // Spot checks across the table, where a slip in a date or a name would go unnoticed.
  struct Case {
    const char* date;
    const char* name;
  };
  HolidayCalendar calendar = build_holiday_calendar({});
  for (auto [date, name] :
       {Case{"2025-03-31", "Hari Raya Idul Fitri 1446 H"},
        Case{"2025-04-01", "Hari Raya Idul Fitri 1446 H"},
        Case{"2025-05-29", "Kenaikan Yesus Kristus"}, Case{"2025-12-26", "Cuti Bersama Natal"},
        Case{"2026-02-17", "Tahun Baru Imlek 2577 Kongzili"},
        Case{"2026-03-24", "Cuti Bersama Idul Fitri"},
        Case{"2026-05-15", "Cuti Bersama Kenaikan Yesus Kristus"},
        Case{"2026-12-24", "Cuti Bersama Natal"}, Case{"2027-01-01", "Tahun Baru Masehi"},
        Case{"2029-08-17", "Hari Kemerdekaan RI"}})
    EXPECT_EQ(calendar.at(date), name) << date;
  // Every date is a distinct, real date written YYYY-MM-DD, in ascending order.
  EXPECT_EQ(calendar.size(), 63u);
  for (size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].date, table[i].date);
  // From 2027 on only the five fixed-date holidays.
  size_t from_2027 = 0;
  for (const auto& [date, name] : calendar) from_2027 += date >= "2027";
  EXPECT_EQ(from_2027, 20u);
}

TEST(BuildHolidayCalendar, OverrideReplacesNamesAndAddsDates) {
  HolidayCalendar calendar = build_holiday_calendar(
      {{"2025-01-01", "Tahun Baru 2025"}, {"2027-03-10", "Hari Raya Nyepi"}});
  EXPECT_EQ(calendar.size(), 64u);
  EXPECT_EQ(calendar.at("2025-01-01"), "Tahun Baru 2025");
  EXPECT_EQ(calendar.at("2027-03-10"), "Hari Raya Nyepi");
  EXPECT_EQ(calendar.at("2025-01-27"), "Isra Mikraj Nabi Muhammad SAW");
}

TEST(AddCustomHolidays, TakesRealDatesOnlyAndMarksThemAsManualLeave) {
  HolidayCalendar calendar = build_holiday_calendar({});
  add_custom_holidays(calendar, json::array({" 2025-08-19\t", "2025-8-20", 20250821, "2025-02-30",
                                             "2025-01-01", "", nullptr, "2025-08-22x"}));
  EXPECT_EQ(calendar.at("2025-08-19"), kManualLeaveName);
  EXPECT_EQ(calendar.at("2025-01-01"), kManualLeaveName);  // the user's own word wins
  EXPECT_EQ(calendar.size(), 64u);                         // only 2025-08-19 is new

  HolidayCalendar untouched = build_holiday_calendar({});
  add_custom_holidays(untouched, json("2025-08-19"));
  add_custom_holidays(untouched, json::object({{"2025-08-19", "x"}}));
  EXPECT_EQ(untouched, build_holiday_calendar({}));
}

class HolidaysAnswer : public testing::StorageTest {};

TEST_F(HolidaysAnswer, ShowsDefaultsInDateOrderAndTheStoredCustomDates) {
  HolidayCalendar calendar = build_holiday_calendar({{"2031-01-01", "Tahun Baru Masehi"}});

  struct Case {
    const char* stored;  // custom_holidays_json as stored
    json custom;         // what the answer shows
  };
  const Case cases[] = {
      {R"(["2025-08-19","2025-8-20",5])", json::array({"2025-08-19", "2025-8-20", 5})},
      {"[]", json::array()},
      {"not json", json::array()},
  };
  for (const auto& c : cases) {
    exec(std::string("UPDATE accounts SET custom_holidays_json = '") + c.stored + "'");
    auto account = db::resolve_active_account(s_);
    ASSERT_TRUE(account) << account.error().message;
    json answer = holidays_answer(calendar, account->custom_holidays);
    EXPECT_EQ(answer["custom"], c.custom) << c.stored;
    ASSERT_EQ(answer["defaults"].size(), 64u);
    EXPECT_EQ(answer["defaults"].begin().key(), "2025-01-01");
    EXPECT_EQ(std::prev(answer["defaults"].end()).key(), "2031-01-01");
    EXPECT_EQ(answer["defaults"]["2025-05-29"], "Kenaikan Yesus Kristus");
  }
}

}  // namespace
}  // namespace sembrani::daily
