// A fixture for tests that drive the program's routes against a real headless Chromium: one fake
// e-Kinerja and one browser on its page for the whole suite (starting Chromium is the slow part),
// and a fresh program per test whose default account's DevTools port is that browser's.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes/chromium.h"
#include "fakes/ekinerja_fake.h"
#include "support/test_app.h"

namespace sembrani::testing {

class ChromiumSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fake_ = std::make_unique<fakes::FakeEkinerja>();
    browser_ = std::make_unique<fakes::Chromium>(fake_->origin() + "/skp");
  }
  static void TearDownTestSuite() {
    browser_.reset();
    fake_.reset();
  }
  // The page signed in again, and a new program against the fake.
  void SetUp() override {
    fake_->set_page_state(fakes::PageState::SignedIn);
    auto s = test_settings();
    s.ekinerja_origin = fake_->origin();
    app_ = std::make_unique<TestApp>(s);
    ASSERT_TRUE(app_->state().storage.with([&](SQLite::Database& db) {
      db.exec("UPDATE accounts SET cdp_port = " + std::to_string(browser_->port()));
    }));
  }
  app::AppState& state() { return app_->state(); }

  static inline std::unique_ptr<fakes::FakeEkinerja> fake_;
  static inline std::unique_ptr<fakes::Chromium> browser_;
  std::unique_ptr<TestApp> app_;
};

}  // namespace sembrani::testing
