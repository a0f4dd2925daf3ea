// The days off built into the program, in date order (calendar.h lays the remote override and
// the account's own leave dates over them). Constant data.
#pragma once

#include <string_view>

namespace sembrani::daily {

struct BuiltinHoliday {
  std::string_view date;
  std::string_view name;
};

// National holidays and collective leave days (cuti bersama) as decreed. Years whose decree is
// not out yet carry only the fixed-date holidays; the rest arrives through the remote override
// or the user's own leave dates.
inline constexpr BuiltinHoliday kBuiltinHolidays[] = {
    {"2025-01-01", "Tahun Baru Masehi"},
    {"2025-01-27", "Isra Mikraj Nabi Muhammad SAW"},
    {"2025-01-29", "Tahun Baru Imlek"},
    {"2025-03-29", "Hari Suci Nyepi"},
    {"2025-03-31", "Hari Raya Idul Fitri 1446 H"},
    {"2025-04-01", "Hari Raya Idul Fitri 1446 H"},
    {"2025-04-18", "Wafat Yesus Kristus"},
    {"2025-04-20", "Kebangkitan Yesus Kristus"},
    {"2025-05-01", "Hari Buruh Internasional"},
    {"2025-05-12", "Hari Raya Waisak"},
    {"2025-05-29", "Kenaikan Yesus Kristus"},
    {"2025-06-01", "Hari Lahir Pancasila"},
    {"2025-06-06", "Hari Raya Idul Adha 1446 H"},
    {"2025-06-27", "Tahun Baru Islam 1447 H"},
    {"2025-08-17", "Hari Kemerdekaan RI"},
    {"2025-09-05", "Maulid Nabi Muhammad SAW"},
    {"2025-12-25", "Hari Raya Natal"},
    {"2025-12-26", "Cuti Bersama Natal"},
    {"2026-01-01", "Tahun Baru Masehi"},
    {"2026-01-16", "Isra Mikraj Nabi Muhammad SAW"},
    {"2026-02-16", "Cuti Bersama Imlek"},
    {"2026-02-17", "Tahun Baru Imlek 2577 Kongzili"},
    {"2026-03-18", "Cuti Bersama Nyepi"},
    {"2026-03-19", "Hari Suci Nyepi"},
    {"2026-03-20", "Cuti Bersama Idul Fitri"},
    {"2026-03-21", "Hari Raya Idul Fitri 1447 H"},
    {"2026-03-22", "Hari Raya Idul Fitri 1447 H"},
    {"2026-03-23", "Cuti Bersama Idul Fitri"},
    {"2026-03-24", "Cuti Bersama Idul Fitri"},
    {"2026-04-03", "Wafat Yesus Kristus"},
    {"2026-04-05", "Kebangkitan Yesus Kristus"},
    {"2026-05-01", "Hari Buruh Internasional"},
    {"2026-05-14", "Kenaikan Yesus Kristus"},
    {"2026-05-15", "Cuti Bersama Kenaikan Yesus Kristus"},
    {"2026-05-27", "Hari Raya Idul Adha 1447 H"},
    {"2026-05-28", "Cuti Bersama Idul Adha"},
    {"2026-05-31", "Hari Raya Waisak"},
    {"2026-06-01", "Hari Lahir Pancasila"},
    {"2026-06-16", "Tahun Baru Islam 1448 H"},
    {"2026-08-17", "Hari Kemerdekaan RI"},
    {"2026-08-25", "Maulid Nabi Muhammad SAW"},
    {"2026-12-24", "Cuti Bersama Natal"},
    {"2026-12-25", "Hari Raya Natal"},
    {"2027-01-01", "Tahun Baru Masehi"},
    {"2027-05-01", "Hari Buruh Internasional"},
    {"2027-06-01", "Hari Lahir Pancasila"},
    {"2027-08-17", "Hari Kemerdekaan RI"},
    {"2027-12-25", "Hari Raya Natal"},
    {"2028-01-01", "Tahun Baru Masehi"},
    {"2028-05-01", "Hari Buruh Internasional"},
    {"2028-06-01", "Hari Lahir Pancasila"},
    {"2028-08-17", "Hari Kemerdekaan RI"},
    {"2028-12-25", "Hari Raya Natal"},
    {"2029-01-01", "Tahun Baru Masehi"},
    {"2029-05-01", "Hari Buruh Internasional"},
    {"2029-06-01", "Hari Lahir Pancasila"},
    {"2029-08-17", "Hari Kemerdekaan RI"},
    {"2029-12-25", "Hari Raya Natal"},
    {"2030-01-01", "Tahun Baru Masehi"},
    {"2030-05-01", "Hari Buruh Internasional"},
    {"2030-06-01", "Hari Lahir Pancasila"},
    {"2030-08-17", "Hari Kemerdekaan RI"},
    {"2030-12-25", "Hari Raya Natal"},
};

}  // namespace sembrani::daily
