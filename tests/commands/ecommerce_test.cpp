// Marketplace SKU mappings through the dispatcher: creating one with its
// refusals in order, the list of a source, the decoding of its input, and
// the resolution of an import session's records, which maps only what is
// still unmapped and maps nothing when a look-up fails.
#include "commands/ecommerce.h"

#include <gtest/gtest.h>

#include "support/books_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Two different failures in this file end in this one text: a mapping for an item that does not
// exist, and a stored row that cannot be read back. The tests compare the whole sentence, so both
// follow any change of its wording.
constexpr const char* kDbText = "Something went wrong while accessing your data. Please try again.";

class ItemMappings : public BooksTest {
 protected:
  void SetUp() override {
    BooksTest::SetUp();
    item = create_item("Desk Lamp")["id"];
    other_item = create_item("Office Chair")["id"];
  }
  // Keys in `extra` are merged last and win over the three required ones, so a case can add the
  // optional fields or replace a default.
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
    // The new id is bound once as ?1 and fills both id and content_hash, so two sessions of one
    // test do not share a hash.
    const std::string session = new_uuid_v4();
    exec("INSERT INTO ecommerce_import_sessions (id, company_id, source, file_label, content_hash, imported_at)"
         " VALUES (?1, ?2, ?3, 'f.csv', ?1, ?4)",
         {session, company_id, source, now_rfc3339()});
    // The status column is left to its default, which has to count as unmapped for the resolve
    // tests to work. A SKU named twice gives two separate records, since each gets its own id.
    for (const std::string& sku : skus)
      exec("INSERT INTO ecommerce_normalized_records (id, company_id, import_session_id, source, record_type,"
           " order_reference, order_date, external_sku, quantity_scaled, taxable_value_paise, created_at)"
           " VALUES (?1, ?2, ?3, ?4, 'ORDER', 'O', '2024-04-01', ?5, 1000, 100, ?6)",
           {new_uuid_v4(), company_id, session, source, sku, now_rfc3339()});
    return session;
  }
  // Returns the number of records this one call mapped, not the number mapped in the session so
  // far.
  int64_t resolve(const std::string& session) { return ok("resolve_marketplace_mappings", {{"sessionId", session}}); }

  std::string item;
  std::string other_item;
};

TEST_F(ItemMappings, CreateTrimsTheSkuAndReturnsTheStoredRecord) {
  // The SKU begins with a space and a UTF-8 no-break space (C2 A0) and ends with a space. The
  // literal is split after \xA0 because a hex escape takes every hex digit that follows, and the
  // A, B and C of the SKU would become part of it.
  const Reply reply = app.call("create_item_mapping",
                               with_company({{"input", input("AMAZON_FILE", " \xC2\xA0" "ABC-123 ",
                                                             {{"external_title", "Lamp"}})}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  const json created = json::parse(reply.body);
  ASSERT_EQ(created.size(), 7u);
  // The keys in the record's order.
  size_t at = 0;
  // Each search starts where the last key was found, so a key that is out of order is not found.
  // The quotes belong to the pattern: without them "id" would also match inside "item_id". With
  // the size check above, this pins the exact set of keys and their order.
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
  // The reply does not carry the company, so it is read from the stored row.
  EXPECT_EQ(text("SELECT company_id FROM item_external_mappings WHERE id = ?1", {created["id"].get<std::string>()}),
            company_id);
}

TEST_F(ItemMappings, RefusalsInOrderWriteNothing) {
  // This mapping is what the duplicate case collides with, and it is the single row counted at the
  // end.
  create(input("AMAZON_FILE", "ABC-123"));
  struct Case {
    const char* name;
    json in;
    std::string error;
  };
  // The first case has a bad source and an empty SKU and expects the source text, which shows that
  // the source is checked before the SKU. The unknown item passes the checks on source, SKU and
  // duplicates, and is answered with the general data text instead of one of its own.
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
  EXPECT_EQ(mapping_count(), 1);
}

TEST_F(ItemMappings, TheSameSkuMayBeMappedOncePerSource) {
  create(input("AMAZON_FILE", "ABC-123"));
  // The same item and SKU are accepted again because the source differs: a duplicate is judged by
  // source and SKU together.
  EXPECT_EQ(create(input("FLIPKART_FILE", "ABC-123"))["source"], "FLIPKART_FILE");
  EXPECT_EQ(create(input("AMAZON_MTR", "ABC-123"))["source"], "AMAZON_MTR");
  EXPECT_EQ(mapping_count(), 3);
}

TEST_F(ItemMappings, EmptyTitleStaysEmptyAndAMissingOneIsNull) {
  EXPECT_EQ(create(input("AMAZON_FILE", "A", {{"external_title", ""}}))["external_title"], "");
  EXPECT_EQ(create(input("AMAZON_FILE", "B"))["external_title"], nullptr);
  // An explicit null for the title is accepted just like a missing key, and it does not disturb
  // the product id given beside it.
  EXPECT_EQ(create(input("AMAZON_FILE", "C", {{"external_title", nullptr}, {"external_product_id", "P-1"}}))
                ["external_product_id"],
            "P-1");
}

TEST_F(ItemMappings, InputDecodesFromArraysOfThreeToFive) {
  // The array is read by position: item_id, source, external_sku, external_product_id,
  // external_title. With three elements the last two are simply absent; with five, "T" in the last
  // place comes back as the title.
  EXPECT_EQ(create(json::array({item, "AMAZON_FILE", "ARR-1"}))["external_sku"], "ARR-1");
  EXPECT_EQ(create(json::array({item, "AMAZON_FILE", "ARR-2", "P", "T"}))["external_title"], "T");
  // Two elements fail while the arguments are decoded, so the reply is the argument error and not
  // one of the mapping refusals. The text speaks of 5 elements although 3 are enough.
  EXPECT_EQ(refuse(json::array({item, "AMAZON_FILE"})),
            "invalid args `input` for command `create_item_mapping`: invalid length 2, expected struct "
            "NewMappingInput with 5 elements");
}

TEST_F(ItemMappings, ListIsOneSourceBySkuThenId) {
  create(input("AMAZON_FILE", "b-2"));
  create(input("AMAZON_FILE", "B-1"));
  create(input("AMAZON_FILE", "a-3"));
  create(input("FLIPKART_FILE", "A-0"));
  std::vector<std::string> skus;
  for (const auto& m : ok("list_item_mappings", {{"source", "AMAZON_FILE"}})) skus.push_back(m["external_sku"]);
  EXPECT_EQ(skus, (std::vector<std::string>{"B-1", "a-3", "b-2"}));  // byte order of the text
  // Unlike creating, listing does not refuse an unknown or lower-case source. It matches no rows
  // and answers an empty list.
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
  EXPECT_EQ(resolve(session), 0);
  // CHAIR gets a mapping after the first run, so the next run picks up that one record. The new
  // "lamp" mapping belongs to FLIPKART_FILE while the session's record is from AMAZON_FILE, so
  // that record stays unmapped and the count is 1, not 2.
  create({{"item_id", other_item}, {"source", "AMAZON_FILE"}, {"external_sku", "CHAIR"}});
  create({{"item_id", other_item}, {"source", "FLIPKART_FILE"}, {"external_sku", "lamp"}});  // another source
  EXPECT_EQ(resolve(session), 1);
  // An unknown session has no records to map, so the answer is 0 and not an error.
  EXPECT_EQ(resolve("no-such-session"), 0);
}

TEST_F(ItemMappings, AFailedLookupMapsNothing) {
  // A failed look-up was passed over and the records before it stayed
  // mapped; now it is the Db error and the resolution rolls back whole.
  create(input("AMAZON_FILE", "LAMP"));
  // LAMP has a good mapping and would be mapped if it were alone in the session. The count of 0 at
  // the end therefore shows that the failure undid or prevented its mapping, not that there was
  // nothing to do.
  const std::string session = add_session("AMAZON_FILE", {"LAMP", "BROKEN"});
  // Reading the mappings of BROKEN fails: its row holds a blob where the
  // item id should be text.
  exec("INSERT INTO item_external_mappings (id, company_id, item_id, source, external_sku, status, created_at)"
       " VALUES ('m-broken', ?1, ?2, 'AMAZON_FILE', 'BROKEN', 'ACTIVE', ?3)",
       {company_id, item, now_rfc3339()});
  ASSERT_TRUE(company_db().exec_script(
      "PRAGMA foreign_keys = OFF; UPDATE item_external_mappings SET item_id = x'00' WHERE id = 'm-broken'"));
  EXPECT_EQ(err("resolve_marketplace_mappings", {{"sessionId", session}}), kDbText);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_normalized_records WHERE status = 'MAPPED'"), 0);
}

}  // namespace
}  // namespace korva::testing
