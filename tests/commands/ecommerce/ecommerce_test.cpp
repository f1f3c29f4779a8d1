// Marketplace SKU mappings through the dispatcher: creating one with its
// refusals in order, the list of a source and its pages, the decoding of its
// input, and the resolution of an import session's records, which maps only
// what is still unmapped and maps nothing when a look-up fails.
#include "commands/ecommerce/ecommerce.h"

#include <gtest/gtest.h>

#include "support/page_walk.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;


// Fixture for the mapping commands: a company with two items, where `create` expects success and
// `refuse` returns the error text of the same command. `add_session` writes its rows by plain SQL,
// so the resolution tests need no import to have run first.
class ItemMappings : public BooksTest {
 protected:
  void SetUp() override {
    BooksTest::SetUp();
    item = create_item("Desk Lamp")["id"];
    other_item = create_item("Office Chair")["id"];
  }
  // Builds a complete input for `item`. `extra` is merged last, so its keys are added to the three
  // defaults or replace them, and `{"external_title", nullptr}` sends an explicit null rather than
  // leaving the key out.
  json input(const std::string& source, const std::string& sku, json extra = json::object()) {
    json in = {{"item_id", item}, {"source", source}, {"external_sku", sku}};
    in.update(extra);
    return in;
  }
  json create(const json& in) { return ok("create_item_mapping", {{"input", in}}); }
  std::string refuse(const json& in) { return err("create_item_mapping", {{"input", in}}); }
  int64_t mapping_count() { return count("SELECT COUNT(*) FROM item_external_mappings"); }

  // A session of `source` with one UNMAPPED record per SKU.
  std::string add_session(const std::string& source, const std::vector<std::string>& skus) {
    const std::string session = new_uuid_v4();
    // The session's id is bound once and used twice: ?1 is also the content hash, so two sessions
    // of one test never share a hash.
    exec("INSERT INTO ecommerce_import_sessions (id, company_id, source, file_label, content_hash, imported_at)"
         " VALUES (?1, ?2, ?3, 'f.csv', ?1, ?4)",
         {session, company_id, source, now_rfc3339()});
    // Each SKU gets a record with its own id, so a SKU given twice makes two records. The status
    // is not among the columns, so a record starts with the table's default, and resolution has to
    // find it there.
    for (const std::string& sku : skus)
      exec("INSERT INTO ecommerce_normalized_records (id, company_id, import_session_id, source, record_type,"
           " order_reference, order_date, external_sku, quantity_scaled, taxable_value_paise, created_at)"
           " VALUES (?1, ?2, ?3, ?4, 'ORDER', 'O', '2024-04-01', ?5, 1000, 100, ?6)",
           {new_uuid_v4(), company_id, session, source, sku, now_rfc3339()});
    return session;
  }
  // Returns how many records this one call mapped, not how many SKUs matched or how many are
  // mapped in total. The argument's key is `sessionId`, in camel case, unlike the snake case keys
  // inside `input`.
  int64_t resolve(const std::string& session) { return ok("resolve_marketplace_mappings", {{"sessionId", session}}); }

  std::string item;
  std::string other_item;
};

TEST_F(ItemMappings, CreateTrimsTheSkuAndReturnsTheStoredRecord) {
  // The SKU is led by a space and a UTF-8 no-break space and followed by a space. The literal is
  // split after \xA0 because a hex escape takes every hex digit that follows, and the A, B and C
  // of the SKU would be read as part of it.
  const Reply reply = app.call("create_item_mapping",
                               with_company({{"input", input("AMAZON_FILE", " \xC2\xA0" "ABC-123 ",
                                                             {{"external_title", "Lamp"}})}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  const json created = json::parse(reply.body);
  ASSERT_EQ(created.size(), 7u);
  // The keys in the record's order.
  size_t at = 0;
  // The order is checked on the raw body because nlohmann's default object sorts its keys when
  // parsed. Each search starts where the previous key was found, so a key that comes too early is
  // not found and the test stops.
  for (const char* key : {"\"id\"", "\"item_id\"", "\"source\"", "\"external_sku\"", "\"external_product_id\"",
                          "\"external_title\"", "\"status\""}) {
    const size_t found = reply.body.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " in " << reply.body;
    at = found;
  }
  EXPECT_EQ(created["item_id"], item);
  EXPECT_EQ(created["source"], "AMAZON_FILE");
  EXPECT_EQ(created["external_sku"], "ABC-123");
  EXPECT_EQ(created["external_product_id"], nullptr);
  EXPECT_EQ(created["external_title"], "Lamp");
  EXPECT_EQ(created["status"], "ACTIVE");
  // The company is not one of the reply's seven keys, so it is read from the stored row.
  EXPECT_EQ(text("SELECT company_id FROM item_external_mappings WHERE id = ?1", {created["id"].get<std::string>()}),
            company_id);
}

TEST_F(ItemMappings, RefusalsInOrderWriteNothing) {
  create(input("AMAZON_FILE", "ABC-123"));
  struct Case {
    const char* name;
    json in;
    std::string error;
  };
  // The first case has both a bad source and an empty SKU, and the source's message shows that the
  // source is checked first. The unknown item has a valid source and an unused SKU, so it passes
  // those checks and ends in the general database error.
  const Case cases[] = {
      {"lower-case source", input("amazon_file", ""), "Invalid marketplace source"},
      {"a provider, not a source", input("AMAZON", "X"), "Invalid marketplace source"},
      {"source with spaces", input(" AMAZON_FILE", "X"), "Invalid marketplace source"},
      {"blank sku", input("AMAZON_MTR", " \t\xC2\xA0"), "External SKU is required"},
      {"duplicate after trimming", input("AMAZON_FILE", " ABC-123 "),
       "A mapping for AMAZON_FILE SKU 'ABC-123' already exists"},
      {"unknown item", {{"item_id", "no-such-item"}, {"source", "AMAZON_MTR"}, {"external_sku", "Z"}}, kDbText},
  };
  for (const Case& c : cases) EXPECT_EQ(refuse(c.in), c.error) << c.name;
  // Only the mapping created at the start is left, so none of the six refusals stored a row.
  EXPECT_EQ(mapping_count(), 1);
}

TEST_F(ItemMappings, TheSameSkuMayBeMappedOncePerSource) {
  create(input("AMAZON_FILE", "ABC-123"));
  EXPECT_EQ(create(input("FLIPKART_FILE", "ABC-123"))["source"], "FLIPKART_FILE");
  EXPECT_EQ(create(input("AMAZON_MTR", "ABC-123"))["source"], "AMAZON_MTR");
  EXPECT_EQ(mapping_count(), 3);
}

// An empty title is kept as given, whereas an empty SKU is refused. The third input shows that an
// explicit null is accepted for an optional field.
TEST_F(ItemMappings, EmptyTitleStaysEmptyAndAMissingOneIsNull) {
  EXPECT_EQ(create(input("AMAZON_FILE", "A", {{"external_title", ""}}))["external_title"], "");
  EXPECT_EQ(create(input("AMAZON_FILE", "B"))["external_title"], nullptr);
  EXPECT_EQ(create(input("AMAZON_FILE", "C", {{"external_title", nullptr}, {"external_product_id", "P-1"}}))
                ["external_product_id"],
            "P-1");
}

// The array's places are item, source, SKU, product id and title, so the fifth value, "T", comes
// back as the title. The last two may be left out; with only two values the decoding itself fails,
// before any check of the source or SKU.
TEST_F(ItemMappings, InputDecodesFromArraysOfThreeToFive) {
  EXPECT_EQ(create(json::array({item, "AMAZON_FILE", "ARR-1"}))["external_sku"], "ARR-1");
  EXPECT_EQ(create(json::array({item, "AMAZON_FILE", "ARR-2", "P", "T"}))["external_title"], "T");
  EXPECT_EQ(refuse(json::array({item, "AMAZON_FILE"})),
            "invalid args `input` for command `create_item_mapping`: invalid length 2, expected struct "
            "NewMappingInput with 5 elements");
}

// The rows are created out of order, so insertion order cannot pass for sorting. In byte order 'B'
// (0x42) comes before 'a' (0x61) and 'b' (0x62), which a case-blind sort would not give.
TEST_F(ItemMappings, ListIsOneSourceBySkuThenId) {
  create(input("AMAZON_FILE", "b-2"));
  create(input("AMAZON_FILE", "B-1"));
  create(input("AMAZON_FILE", "a-3"));
  create(input("FLIPKART_FILE", "A-0"));
  std::vector<std::string> skus;
  for (const auto& m : ok("list_item_mappings", {{"source", "AMAZON_FILE"}})) skus.push_back(m["external_sku"]);
  EXPECT_EQ(skus, (std::vector<std::string>{"B-1", "a-3", "b-2"}));  // byte order of the text
  // An unknown or wrongly cased source lists nothing here, while creating a mapping with one is
  // refused.
  EXPECT_EQ(ok("list_item_mappings", {{"source", "amazon_file"}}), json::array());
  EXPECT_EQ(ok("list_item_mappings", {{"source", "NOPE"}}), json::array());
}

TEST_F(ItemMappings, ResolveMapsOnlyWhatIsStillUnmappedByEachRecordsSource) {
  create(input("AMAZON_FILE", "LAMP"));
  const std::string session = add_session("AMAZON_FILE", {"LAMP", "LAMP", "lamp", "CHAIR"});
  EXPECT_EQ(resolve(session), 2);  // both LAMP records; case matters
  EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_normalized_records WHERE status = 'MAPPED' AND mapped_item_id = ?1",
                  {item}),
            2);
  // Nothing has changed since the first call, so the two mapped records are not counted again.
  EXPECT_EQ(resolve(session), 0);
  create({{"item_id", other_item}, {"source", "AMAZON_FILE"}, {"external_sku", "CHAIR"}});
  create({{"item_id", other_item}, {"source", "FLIPKART_FILE"}, {"external_sku", "lamp"}});  // another source
  // Only CHAIR is newly mapped. The record "lamp" belongs to an AMAZON_FILE session, so the
  // FLIPKART_FILE mapping of the same SKU does not apply to it.
  EXPECT_EQ(resolve(session), 1);
  EXPECT_EQ(resolve("no-such-session"), 0);
}

TEST_F(ItemMappings, AFailedLookupMapsNothing) {
  // A failed look-up was passed over and the records before it stayed
  // mapped; now it is the Db error and the resolution rolls back whole.
  create(input("AMAZON_FILE", "LAMP"));
  // LAMP has a good mapping and would be mapped on its own, so the zero at the end shows that the
  // failure on BROKEN undid or prevented that too.
  const std::string session = add_session("AMAZON_FILE", {"LAMP", "BROKEN"});
  // Reading the mappings of BROKEN fails: its row holds a blob where the
  // item id should be text.
  exec("INSERT INTO item_external_mappings (id, company_id, item_id, source, external_sku, status, created_at)"
       " VALUES ('m-broken', ?1, ?2, 'AMAZON_FILE', 'BROKEN', 'ACTIVE', ?3)",
       {company_id, item, now_rfc3339()});
  // The row goes in with a real item and is spoiled afterwards. Foreign keys are switched off for
  // this connection because the blob matches no item, and SQLite stores a blob unconverted even in
  // a text column.
  ASSERT_TRUE(company_db().exec_script(
      "PRAGMA foreign_keys = OFF; UPDATE item_external_mappings SET item_id = x'00' WHERE id = 'm-broken'"));
  EXPECT_EQ(err("resolve_marketplace_mappings", {{"sessionId", session}}), kDbText);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_normalized_records WHERE status = 'MAPPED'"), 0);
}


// ---- the screens' pages ----

class ItemMappingPages : public PageWalkTest {
 protected:
  // Plants six mappings under short labels that the tests use in place of ids. Their SKUs make
  // byte order visible: "LAMP-1" comes before "ch-9", and "50%_OFF" before "FK-LAMP" before
  // "FK500", since '-' sorts below '5'.
  void SetUp() override {
    PageWalkTest::SetUp();
    lamp = create_item("Desk Lamp")["id"];
    chair = create_item("Office Chair")["id"];
    // id by name, in the list's order: source, then SKU in byte order.
    for (const auto& [name, item, source, sku, title] : std::vector<std::tuple<std::string, std::string, std::string,
                                                                              std::string, json>>{
             {"az-lamp", lamp, "AMAZON_FILE", "LAMP-1", "Lamp, brass"},
             {"az-chair", chair, "AMAZON_FILE", "ch-9", nullptr},
             {"mtr-lamp", lamp, "AMAZON_MTR", "LAMP-1", nullptr},
             {"fk-pct", chair, "FLIPKART_FILE", "50%_OFF", "Seat"},
             {"fk-lamp", lamp, "FLIPKART_FILE", "FK-LAMP", "Reading light"},
             {"fk-chair", chair, "FLIPKART_FILE", "FK500", nullptr},
         })
      ids[name] = ok("create_item_mapping", {{"input", {{"item_id", item}, {"source", source},
                                                         {"external_sku", sku}, {"external_title", title}}}})["id"];
  }
  // Turns labels into ids in the order given. `at` throws on an unknown label, where `[]` would
  // quietly add an empty id.
  Ids of(std::initializer_list<const char*> names) {
    Ids out;
    for (const char* n : names) out.push_back(ids.at(n));
    return out;
  }
  // Calls the list function directly on the caller's connection instead of through the dispatcher,
  // so that the statements it runs there can be recorded and their plans read. A failed read fails
  // the test and gives no cursor.
  std::optional<std::string> cursor_after(const db::Connection& conn, const ItemMappingFilter& filter,
                                          const PageRequest& page) {
    auto r = list_item_mappings_page(conn, company_id, filter, page);
    EXPECT_TRUE(r) << (r ? "" : r.error().debug());
    return r ? r->next_cursor : std::nullopt;
  }

  std::string lamp, chair;
  std::map<std::string, std::string> ids;
};

TEST_F(ItemMappingPages, EveryFilterWalksItsRowsInSourceThenSkuOrder) {
  // Filters combine, so "lamp" with the chair's id finds nothing. "office" is in no SKU or title
  // and matches through the item's name alone. A blank filter counts as none, and a wrongly cased
  // source gives an empty list, not an error.
  expect_cases("list_item_mappings_page",
               {
                   {json::object(), of({"az-lamp", "az-chair", "mtr-lamp", "fk-pct", "fk-lamp", "fk-chair"})},
                   {{{"source", ""}, {"item_id", ""}, {"search", " "}},
                    of({"az-lamp", "az-chair", "mtr-lamp", "fk-pct", "fk-lamp", "fk-chair"})},
                   {{{"source", "FLIPKART_FILE"}}, of({"fk-pct", "fk-lamp", "fk-chair"})},
                   {{{"source", "flipkart_file"}}, {}},
                   {{{"item_id", lamp}}, of({"az-lamp", "mtr-lamp", "fk-lamp"})},
                   {{{"item_id", chair}, {"source", "FLIPKART_FILE"}}, of({"fk-pct", "fk-chair"})},
                   // The SKU, the marketplace's title or the item's name, any case.
                   {{{"search", "lamp"}}, of({"az-lamp", "mtr-lamp", "fk-lamp"})},
                   {{{"search", "LIGHT"}}, of({"fk-lamp"})},
                   {{{"search", "office"}}, of({"az-chair", "fk-pct", "fk-chair"})},
                   {{{"search", "office"}, {"source", "AMAZON_FILE"}}, of({"az-chair"})},
                   {{{"search", "lamp"}, {"item_id", chair}}, {}},
                   // % and _ are the text's own characters, not wildcards.
                   {{{"search", "%"}}, of({"fk-pct"})},
                   {{{"search", "_"}}, of({"fk-pct"})},
               });
}

TEST_F(ItemMappingPages, APageOfOneSourceHoldsTheWholeListsRows) {
  // The sources hold two, three and one rows, so a limit of 2 meets an exactly full page, a full
  // page with a remainder and a part-filled one. Whole rows are compared, not only ids.
  for (const std::string source : {"AMAZON_FILE", "FLIPKART_FILE", "AMAZON_MTR"})
    EXPECT_EQ(walk("list_item_mappings_page", {{"source", source}}, 2), ok("list_item_mappings", {{"source", source}}))
        << source;
}

TEST_F(ItemMappingPages, EachPageReadsTheUniqueKeyFromTheCursorOnAndAnItemsOwnIndex) {
  // Without a source filter the cursor can cross from one source to the next, so the seek must
  // compare source and SKU as a pair.
  expect_index("(company_id=? AND (source,external_sku)>(?,?))", [this](const db::Connection& conn,
                                                                       const PageRequest& p) {
    return cursor_after(conn, ItemMappingFilter{}, p);
  });
  // With the source fixed, the SKU alone marks the position within it.
  expect_index("(company_id=? AND source=? AND external_sku>?)", [this](const db::Connection& conn,
                                                                       const PageRequest& p) {
    return cursor_after(conn, ItemMappingFilter{.source = "FLIPKART_FILE"}, p);
  });
  const auto conn = company_db();
  // The item filter is planned on a first page, without a cursor. It should seek the item's own
  // index rather than walk the company's mappings and discard the other items' rows.
  const std::string plan = plans_of(conn, statements_run(conn, [&] {
                                      cursor_after(conn, ItemMappingFilter{.item_id = lamp}, PageRequest{});
                                    }));
  EXPECT_NE(plan.find("USING INDEX idx_item_external_mappings_item (item_id=?)"), std::string::npos) << plan;
}

TEST_F(ItemMappingPages, ABadPageIsRefused) {
  expect_refusals("list_item_mappings_page",
                  {
                      {json::object(), {{"cursor", "bm90IGEgY3Vyc29y"}},
                       "The list position is not valid; open the list again from the start"},
                      {json::object(), {{"limit", 0}}, "Page size must be at least 1"},
                  });
}

}  // namespace
}  // namespace korva::testing
