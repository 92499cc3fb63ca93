// fresh_store.h - tvserver::FreshStoreTest: the fixture of the tests run
// once per store kind (instantiated with "sqlite" and "postgres"): each test
// starts with an empty database of its kind in db, and a folder of its own
// in dir (where SQLite's file lives).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "server_fixtures.h"

namespace tvserver {

class FreshStoreTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { Renew(); }
  void TearDown() override { dir.reset(); }
  // An empty database again, in a new folder (the one before goes); a test
  // body calls it under ASSERT_NO_FATAL_FAILURE.
  void Renew() {
    std::string error;
    db = FreshDb(GetParam(), &dir, &error);
    ASSERT_NE(db, "") << error;
  }
  bool Postgres() const { return std::string(GetParam()) == "postgres"; }

  std::string db;
  TestDir dir;
};

}  // namespace tvserver
