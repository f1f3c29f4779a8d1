// A company created through the dispatcher by a new owner, with its file open
// to write rows straight in: for the tests that compare a command's reply with
// the rows of books written by SQL.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "db/sqlite.h"
#include "support/test_app.h"

namespace korva::testing {

class CompanyFileTest : public ::testing::Test {
 protected:
  TestApp app;
  std::string company;
  std::optional<db::Connection> file;

  void SetUp() override {
    app.log_in_new_owner();
    company = app.create_company("Acme Traders");
    auto conn = db::Connection::open_configured(app.company_file(company), db::kOpenReadWrite);
    ASSERT_TRUE(conn) << conn.error().debug();
    file = std::move(*conn);
  }
};

}  // namespace korva::testing
