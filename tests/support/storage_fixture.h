// A fixture for storage-level tests: a fresh database over a temporary data folder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "db/storage.h"
#include "support/test_app.h"

namespace sembrani::testing {

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Runs SQL the program would never send, to set up a case; fails the test on an error.
  void exec(const std::string& sql);

  TempDir dir_;
  db::Storage s_;
};

}  // namespace sembrani::testing
