// What the paged-list tests share: walking a list page by page through the
// dispatcher, the filter cases walked a row and a page at a time, and the
// plan of the statement that reads the page after a cursor.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/list_page.h"
#include "support/books_fixture.h"
#include "support/query_plans.h"

namespace korva::testing {

using json = nlohmann::json;
using Ids = std::vector<std::string>;  // in list order

// A planted row's text: `pattern` with one number put in.
inline std::string planted_text(const char* pattern, int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, pattern, i);
  return buf;
}

class PageWalkTest : public BooksTest {
 protected:
  // Every page with `limit` rows, joined; only the last page lacks a cursor.
  // `args` are the command's other arguments besides the filter and page.
  json walk(const std::string& command, const json& filter, int64_t limit, const json& args = json::object()) {
    json rows = json::array();
    json request = {{"limit", limit}};
    for (int guard = 0; guard < 100; ++guard) {
      json call = args;
      call["filter"] = filter;
      call["page"] = request;
      const json reply = ok(command, call);
      EXPECT_LE(static_cast<int64_t>(reply.at("rows").size()), limit);
      for (const auto& r : reply.at("rows")) rows.push_back(r);
      if (reply.at("next_cursor").is_null()) return rows;
      EXPECT_EQ(static_cast<int64_t>(reply.at("rows").size()), limit) << "a page before the last is full";
      request["cursor"] = reply.at("next_cursor");
    }
    ADD_FAILURE() << "the pages never ended";
    return rows;
  }

  Ids ids_of(const json& rows, const std::string& field = "id") {
    Ids out;
    for (const auto& r : rows) out.push_back(r.at(field));
    return out;
  }

  // What the data scan reports, in its order.
  std::vector<std::string> scan_issues() {
    std::vector<std::string> issues;
    for (const auto& i : ok("data_integrity_check")) issues.push_back(i.at("issue"));
    return issues;
  }

  // The scan reports what it did before and `added`, in any order.
  void expect_scan_adds(std::vector<std::string> before, const std::string& added) {
    before.push_back(added);
    std::vector<std::string> issues = scan_issues();
    std::ranges::sort(issues);
    std::ranges::sort(before);
    EXPECT_EQ(issues, before);
  }

  // Every filter case walked a row at a time and a page at a time.
  struct FilterCase {
    json filter;
    Ids expected;
  };
  void expect_cases(const std::string& command, const std::vector<FilterCase>& cases,
                    const json& args = json::object(), const std::string& field = "id") {
    for (const auto& c : cases)
      for (int64_t limit : {1, 50})
        EXPECT_EQ(ids_of(walk(command, c.filter, limit, args), field), c.expected)
            << command << " " << c.filter.dump() << " limit " << limit;
  }

  // Each refusal's text, for a call with `args` and the case's filter and page.
  struct RefusalCase {
    json filter, request;
    std::string expected;
  };
  void expect_refusals(const std::string& command, const std::vector<RefusalCase>& cases,
                       const json& args = json::object()) {
    for (const auto& c : cases) {
      json call = args;
      call["filter"] = c.filter;
      call["page"] = c.request;
      EXPECT_EQ(err(command, call), c.expected) << command << " " << c.filter.dump() << " " << c.request.dump();
    }
  }

  // The statement of the page after the first reads `index` without sorting.
  void expect_index(const std::string& index, const std::function<std::optional<std::string>(
                                                   const db::Connection&, const PageRequest&)>& read) {
    const auto conn = company_db();
    const auto first = read(conn, PageRequest{std::nullopt, 1});
    ASSERT_TRUE(first.has_value()) << index;
    const auto statements = statements_run(conn, [&] { read(conn, PageRequest{first, 1}); });
    ASSERT_EQ(statements.size(), 1u) << index;
    const std::string plan = plans_of(conn, statements);
    EXPECT_NE(plan.find(index), std::string::npos) << plan;
    EXPECT_EQ(plan.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos) << plan;
  }
};

}  // namespace korva::testing
