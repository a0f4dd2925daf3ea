#include "support/storage_fixture.h"

namespace sembrani::testing {

void StorageTest::SetUp() {
  auto st = db::init_storage(dir_.path(), dir_.path() / "data", Clock{});
  ASSERT_TRUE(st) << st.error();
  s_ = *st;
}

void StorageTest::exec(const std::string& sql) {
  auto r = s_.with([&](SQLite::Database& db) { db.exec(sql); });
  ASSERT_TRUE(r) << r.error();
}

}  // namespace sembrani::testing
