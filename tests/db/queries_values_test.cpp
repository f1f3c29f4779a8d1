// What the named queries read and build: the printable party, the Team Mode
// replay, the GSTR-1 document range and source check, and the fixed-form
// rows whose values callers depend on.
#include <gtest/gtest.h>

#include "codec/field_codec.h"
#include "db/queries_company.h"
#include "db/queries_compliance.h"
#include "db/queries_fixture.h"
#include "db/queries_masters.h"

namespace korva::db {
namespace {

using testing::QueryFiles;

// A null pointer becomes nullopt and reaches the insert as an absent value, while "" stays an
// empty string; the cases below need both. The test on s also matters because building a
// std::string from a null pointer is undefined.
std::optional<std::string> opt(const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; }

// Writes one ledger row per case and reads it back through query_party_address, so the joining,
// the shipping fallback and the state code are checked on stored values, NULLs included.
TEST(PrintableParty, BuiltFromTheLedgerRow) {
  struct Case {
    // In the inputs nullptr stands for a missing column. In the want_ members nullopt means the
    // query must leave the field unset, which differs from an empty string.
    const char* what;
    const char *address, *city, *pincode, *shipping, *gstin;
    std::optional<std::string> want_address, want_shipping, want_state_code;
  };
  const Case cases[] = {
      {"blank city left out", "12 Market St", "   ", "570001", nullptr, "29AAAAA0000A1Z5", "12 Market St, 570001",
       "12 Market St, 570001", "29"},
      {"parts keep their own spacing", " 12 Market St ", "Mysuru", nullptr, nullptr, nullptr, " 12 Market St , Mysuru",
       " 12 Market St , Mysuru", std::nullopt},
      {"nothing to join", nullptr, "", " \t", nullptr, "", std::nullopt, std::nullopt, std::nullopt},
      {"Unicode spaces are blank", "\u3000", "\u00A0\u2003", "570001", nullptr, "2", "570001", "570001", std::nullopt},
      {"blank shipping falls back", "12 Market St", nullptr, nullptr, "   ", "27AB", "12 Market St", "12 Market St",
       "27"},
      {"shipping kept untrimmed", "12 Market St", nullptr, nullptr, " Dock 4 ", "29", "12 Market St", " Dock 4 ", "29"},
      {"shipping without an address", nullptr, nullptr, nullptr, "Dock 4", nullptr, std::nullopt, "Dock 4",
       std::nullopt},
      {"third byte inside a character", "A", nullptr, nullptr, nullptr, "2\u00e9X", "A", "A", std::nullopt},
      {"two bytes ending a character", "A", nullptr, nullptr, nullptr, "\u00e99", "A", "A", "\u00e9"},
  };
  // The cases share one set of files, so rows pile up and each needs its own id.
  QueryFiles f;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Ids run p1, p2 and so on. The insert binds the id as the name too, which is why the name is
    // later compared with it.
    std::string id = "p" + std::to_string(++n);
    ASSERT_TRUE(f.company.execute(
        "INSERT INTO ledgers (id, company_id, name, group_id, address, city, pincode, shipping_address, gstin, state, "
        "phone, email, created_at, updated_at) VALUES (?1, 'c1', ?1, 'g1', ?2, ?3, ?4, ?5, ?6, 'Karnataka', '98', "
        "'p@example.com', 't', 't')",
        {id, opt(c.address), opt(c.city), opt(c.pincode), opt(c.shipping), opt(c.gstin)}));
    auto party = query_party_address(f.company, id);
    ASSERT_TRUE(party) << party.error().debug();
    EXPECT_EQ(party->name, id);
    EXPECT_EQ(party->address, c.want_address);
    EXPECT_EQ(party->shipping_address, c.want_shipping);
    EXPECT_EQ(party->state_code, c.want_state_code);
    // The GSTIN comes back exactly as stored: "" stays an empty string and "2" is kept, although
    // neither yields a state code.
    EXPECT_EQ(party->gstin, opt(c.gstin));
    EXPECT_EQ(party->state, "Karnataka");
    EXPECT_EQ(party->phone, "98");
    EXPECT_EQ(party->email, "p@example.com");
  }
}

// The comparison is on the whole JSON text, so renaming, dropping or reordering a field fails here
// even if the values are right.
TEST(PrintableParty, EncodesItsEightFieldsInOrder) {
  QueryFiles f;
  auto party = query_party_address(f.company, "l1");
  ASSERT_TRUE(party);
  EXPECT_EQ(codec::encode_json(*party),
            R"({"name":"Ravi Stores","address":"12 Market St, Mysuru, 570001","state":"Karnataka",)"
            R"("gstin":"29AAAAA0000A1Z5","state_code":"29","phone":"98450","email":"ravi@example.com",)"
            R"("shipping_address":"12 Market St, Mysuru, 570001"})");
}

// The steps build on each other: w1 starts in agreement with its vouchers, then one voucher
// changes, then the window and the stored fingerprint are replaced together.
TEST(Gstr1Work, SourceChangedWhenThePostedVouchersOfTheWindowChange) {
  QueryFiles f;
  auto work = query_gstr1_work(f.company, "w1");
  ASSERT_TRUE(work);
  EXPECT_EQ(work->company_id, "c1");
  EXPECT_EQ(work->return_form, "GSTR1");
  EXPECT_EQ(work->period, "052024");
  EXPECT_EQ(work->summary_json, "{}");
  EXPECT_FALSE(work->source_changed);

  // posting the draft in the window changes the count
  ASSERT_TRUE(f.company.execute("UPDATE vouchers SET status = 'POSTED' WHERE id = 'v9'"));
  // The w1 row has not been written since the first read, so the flag can only flip if the query
  // works out the fingerprint again from the vouchers on each call.
  EXPECT_TRUE(query_gstr1_work(f.company, "w1")->source_changed);

  // an empty window fingerprints as "v1:0:"
  ASSERT_TRUE(
      f.company.execute("UPDATE tax_filing_work SET source_from = '2030-01-01', source_to = '2030-01-31', "
                        "source_fingerprint = 'v1:0:' WHERE id = 'w1'"));
  // The voucher posted above does not count here, because the window has moved to January 2030.
  EXPECT_FALSE(query_gstr1_work(f.company, "w1")->source_changed);
}

// Neighbouring columns mostly hold different values, such as 500 paise beside 1800 basis points
// (18%), so reading them in the wrong order shows up as a mismatch.
TEST(FixedRows, ReadTheirColumnsInOrder) {
  QueryFiles f;
  auto fy = query_fy_dates(f.master, "fy2", "c1");
  ASSERT_TRUE(fy);
  EXPECT_EQ(fy->start_date, "2025-04-01");
  EXPECT_EQ(fy->end_date, "2026-03-31");
  EXPECT_EQ(fy->is_closed, 1);

  auto freight = query_freight_charge(f.company, "v1");
  // There are two layers to check before the fields can be read: the outer result says whether the
  // query ran, the inner optional whether the voucher has a freight row.
  ASSERT_TRUE(freight && *freight);
  EXPECT_EQ((*freight)->amount_paise, 500);
  EXPECT_EQ((*freight)->ledger_id, "l1");
  EXPECT_EQ((*freight)->gst_rate_basis_points, 1800);

  auto tax = query_item_tax_info(f.company, "it1");
  ASSERT_TRUE(tax);
  EXPECT_EQ(tax->item_type, "GOODS");
  EXPECT_EQ(tax->gst_rate_type, "TAXABLE");
  EXPECT_EQ(tax->gst_rate_basis_points, 1800);
  EXPECT_EQ(tax->track_inventory, 1);

  auto identity = query_company_tax_identity(f.master, "c1");
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->first, "Asha Traders Pvt Ltd");
  EXPECT_EQ(identity->third, "29ABCDE1234F1Z5");
  auto no_legal_name = query_company_tax_identity(f.master, "c3");
  ASSERT_TRUE(no_legal_name);
  EXPECT_EQ(no_legal_name->first, "No State Co");

  auto bank = query_bank_ledger_details(f.company, "ro");  // no bank name: the ledger's name
  ASSERT_TRUE(bank);
  EXPECT_EQ(bank->first, "Round Off");
}

TEST(FixedRows, LoginFindsTheUserByNameEmailOrPhone) {
  QueryFiles f;
  for (const char* typed : {"asha", "ASHA", "Asha@Example.com", "+919800000000"}) {
    SCOPED_TRACE(typed);
    auto user = query_login_user(f.master, typed);
    ASSERT_TRUE(user && *user);
    EXPECT_EQ((*user)->id, "u1");
    EXPECT_EQ((*user)->password_hash, "$argon2id$x");
    EXPECT_EQ((*user)->status, "ACTIVE");
  }
  // phone numbers compare exactly
  EXPECT_EQ(*query_login_user(f.master, "9800000000"), std::nullopt);
}

TEST(FixedRows, LoginPrefersTheUsernameThenTheEmailOverThePhone) {
  // Was: the first row in table order won when one value matched two users,
  // so a user could take over another's login name as their e-mail or phone.
  QueryFiles f;
  // Inserted before the rightful owners' rows, so table order alone would pick them.
  ASSERT_TRUE(f.master.exec_script(
      "DELETE FROM support_tickets; DELETE FROM users;"
      "INSERT INTO users (id, username, display_name, role, password_hash, created_at, updated_at, email, phone)"
      " VALUES ('squat1', 'x1', 'X', 'VIEWER', 'h', 't', 't', 'ASHA', NULL),"
      "        ('squat2', 'x2', 'X', 'VIEWER', 'h', 't', 't', NULL, '+919811111111'),"
      "        ('u1', 'asha', 'Asha', 'OWNER', 'h', 't', 't', 'asha@example.com', NULL),"
      "        ('u2', '+919811111111', 'Ravi', 'VIEWER', 'h', 't', 't', NULL, NULL),"
      "        ('u3', 'meena', 'Meena', 'VIEWER', 'h', 't', 't', 'm@example.com', '+919822222222'),"
      "        ('u4', 'm@example.com-not', 'Z', 'VIEWER', 'h', 't', 't', NULL, 'm@example.com');"));
  const std::pair<const char*, const char*> cases[] = {
      {"Asha", "u1"},            // username beats another user's e-mail
      {"+919811111111", "u2"},   // username beats another user's phone
      {"m@example.com", "u3"},   // e-mail beats another user's phone
      {"+919822222222", "u3"}};  // a phone alone still finds its user
  for (auto [typed, id] : cases) {
    SCOPED_TRACE(typed);
    auto user = query_login_user(f.master, typed);
    ASSERT_TRUE(user && *user);
    // The id alone tells which of the matching rows was chosen; a lookup that followed table order
    // would return squat1 for the first pair.
    EXPECT_EQ((*user)->id, id);
  }
}

}  // namespace
}  // namespace korva::db
