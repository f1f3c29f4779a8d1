// A company of the test app holding write_big_bills' books, opened as the
// commands open it: for the plan tests of the receivables and payables.
#pragma once

#include <string>

#include "db/company_db.h"
#include "support/big_bills.h"
#include "support/test_app.h"

namespace korva::testing {

inline Result<db::Connection> big_bills_company(TestApp& app, const BigBills& books) {
  const std::string owner = app.log_in_new_owner();
  const std::string company = app.add_company({.name = "Big Bills", .with_file = true, .owner = owner});
  {
    const db::Connection raw = TRY(db::Connection::open_configured(app.company_file(company), db::kOpenReadWrite));
    TRY_OK(write_big_bills(raw, company, books));
  }
  return open_company_db(app.state(), company);
}

}  // namespace korva::testing
