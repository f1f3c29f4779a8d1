// Lists written as their rows are read: the reply is byte for byte the list
// written whole, and a bad row answers the call as it always did.
#include <gtest/gtest.h>

#include "auth/audit_log.h"
#include "commands/inventory/item.h"
#include "commands/masters/ledger.h"
#include "commands/sales/note.h"
#include "commands/vouchers/simple_voucher.h"
#include "support/company_file_fixture.h"
#include "support/test_app.h"

namespace korva {
namespace {

using nlohmann::json;
using testing::TestApp;

// Enough rows that the reply passes through its buffer several times, with
// names that need escaping.
constexpr int kRows = 700;

class ListReply : public testing::CompanyFileTest {
 protected:
  void SetUp() override {
    CompanyFileTest::SetUp();
    if (HasFatalFailure()) return;
    const std::string counted = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) ";
    const auto now = now_rfc3339();
    ASSERT_TRUE(file->execute(counted +
                                  "INSERT INTO ledgers (id, company_id, name, group_id, created_at, updated_at)"
                                  " SELECT printf('L%d', i), ?2, printf('Party \"%d\" \\ café ₹' || char(10), i),"
                                  " (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'), ?3, ?3 FROM n",
                              {kRows, company, now}));
    ASSERT_TRUE(file->execute(counted +
                                  "INSERT INTO items (id, company_id, name, unit_id, created_at, updated_at)"
                                  " SELECT printf('I%d', i), ?2, printf('Item %d\t''x''', i),"
                                  " (SELECT id FROM units_of_measure LIMIT 1), ?3, ?3 FROM n",
                              {kRows, company, now}));
    ASSERT_TRUE(file->execute(counted +
                                  "INSERT INTO audit_log (id, company_id, entity_type, entity_id, action, summary,"
                                  " created_at, performed_by) SELECT printf('a%05d', i), ?2, 'LEDGER',"
                                  " CASE WHEN i % 2 THEN printf('L%d', i) END, 'CREATED',"
                                  " printf('Ledger ''Party %d'' created', i), ?3, NULL FROM n",
                              {kRows, company, now}));
    // Headers alone: the lists of a type need no entries (their totals are 0).
    ASSERT_TRUE(file->execute(counted +
                                  "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                                  " voucher_date, status, created_at, updated_at)"
                                  " SELECT printf('V%d', i), ?2, 'fy', CASE i % 3 WHEN 0 THEN 'CREDIT_NOTE'"
                                  " WHEN 1 THEN 'DEBIT_NOTE' ELSE 'RECEIPT' END, printf('No \"%d\"', i),"
                                  " printf('2026-04-%02d', 1 + i % 28), 'POSTED', ?3, ?3 FROM n",
                              {kRows * 3, company, now}));
  }

  // The list as it was written before: every row read into a vector, then
  // the vector encoded whole.
  template <class R>
  std::string whole(Result<db::Rows<R>> rows) {
    EXPECT_TRUE(rows) << rows.error().debug();
    std::vector<R> all;
    R row{};
    for (;;) {
      auto more = rows->next(row);
      EXPECT_TRUE(more) << more.error().debug();
      if (!more || !*more) break;
      all.push_back(row);
    }
    return codec::encode_json(all);
  }
};

TEST_F(ListReply, EachListIsTheWholeListByteForByte) {
  struct Case {
    std::string command;
    json args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"list_ledgers", {{"filter", json::object()}}, whole(query_ledgers(*file, company, {}))},
      {"list_ledgers", {{"filter", {{"search", "\"7"}}}}, whole(query_ledgers(*file, company, {.search = "\"7"}))},
      {"list_ledgers", {{"filter", {{"search", "no such name"}}}}, "[]"},
      {"list_items", {{"filter", json::object()}}, whole(query_items(*file, company, {}))},
      {"list_company_audit_log", json::object(), whole(audit_log_rows(*file))},
  };
  for (const auto& c : cases) {
    json args = c.args;
    args["companyId"] = company;
    const Reply reply = app.call(c.command, args);
    ASSERT_TRUE(reply.ok) << c.command << ": " << reply.body;
    EXPECT_FALSE(reply.streams());
    EXPECT_EQ(reply.body, c.expected) << c.command << " " << c.args;
  }
  EXPECT_GT(json::parse(app.call("list_ledgers", {{"companyId", company}, {"filter", json::object()}}).body).size(),
            static_cast<size_t>(kRows));
}

// The voucher lists whose module follows the type asked for: written as read,
// only that type's rows, and a type the list does not serve refused before
// any row.
TEST_F(ListReply, AVoucherTypesListIsStreamedUnderItsTypesGrant) {
  const auto streamed = [&](const std::string& command, const std::string& type) {
    return *dispatch_invoke_streamed(command_registry(), ManagedState{&app.state(), nullptr}, command,
                                     Payload::object({{"companyId", company}, {"voucherType", type}}));
  };
  struct Case {
    std::string command;
    std::string type;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"list_notes", "CREDIT_NOTE", whole(list_notes(*file, company, "CREDIT_NOTE"))},
      {"list_simple_vouchers", "RECEIPT", whole(list_simple_vouchers(*file, company, "RECEIPT"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const Reply reply = streamed(c.command, c.type);
    EXPECT_TRUE(reply.streams());
    const std::string body = settle_reply(reply).body;
    EXPECT_EQ(body, c.expected);
    const json rows = json::parse(body);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kRows));
    for (const json& row : rows) EXPECT_EQ(row["voucher_type"], c.type);
  }
  const Reply refused = streamed("list_notes", "RECEIPT");
  EXPECT_FALSE(refused.streams());
  EXPECT_EQ(refused.body, Reply::failure("Voucher type must be CREDIT_NOTE or DEBIT_NOTE").body);
  EXPECT_EQ(app.call("list_simple_vouchers", {{"companyId", company}, {"voucherType", "PAYMENT"}}).body, "[]");
}

TEST_F(ListReply, RefusalsComeBeforeAnyRow) {
  EXPECT_EQ(app.err("list_ledgers", {{"companyId", "nope"}, {"filter", json::object()}}),
            "Company nope not found");
  EXPECT_EQ(app.err("list_items", {{"companyId", company}}),
            "invalid args `filter` for command `list_items`: command list_items missing required key filter");
  app.log_out();
  EXPECT_EQ(app.err("list_company_audit_log", {{"companyId", company}}), "Authentication required.");
}

// A row that cannot be read fails the call whether it is the first row
// (settled before the reply starts) or one after many (the reply is cut
// short; a caller in this process gets the error, as before).
TEST_F(ListReply, AnUnreadableRowFailsTheCallWherever) {
  for (const std::string name : {"0 first", "zzz last"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(file->execute("UPDATE ledgers SET name = ?1 || CAST(x'ff' AS TEXT) WHERE id = 'L5'", {name}));
    const Reply streamed = *dispatch_invoke_streamed(command_registry(), ManagedState{&app.state(), nullptr}, "list_ledgers",
                                                    Payload::object({{"companyId", company}, {"filter", json::object()}}));
    EXPECT_EQ(streamed.streams(), name == "zzz last");
    EXPECT_EQ(settle_reply(streamed).body, Reply::failure(AppError::db("text column is not valid UTF-8").message()).body);
  }
}

}  // namespace
}  // namespace korva
