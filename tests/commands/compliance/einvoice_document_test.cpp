// The e-Invoice document through the dispatcher: the preview's bytes against
// the golden files (kept equal to what the core builds; their shape is also
// checked by the UI's schema test), its refusals in order, and the document
// checks as one table.
#include "commands/compliance/einvoice_document.h"

#include <gtest/gtest.h>

#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/books_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

constexpr const char* kCompanyGstin = "29ABCDE1234F1Z5";
constexpr const char* kPartyGstin = "27AAACR5055K1Z5";

// Fixed voucher ids, so that the golden documents are fixed bytes.
constexpr const char* kSaleId = "0b5f6f4e-5a43-4a57-9c0e-2d7f4a9b1c01";
constexpr const char* kCreditNoteId = "0b5f6f4e-5a43-4a57-9c0e-2d7f4a9b1c02";
constexpr const char* kPartyStateSaleId = "0b5f6f4e-5a43-4a57-9c0e-2d7f4a9b1c03";
constexpr const char* kNoLinesSaleId = "0b5f6f4e-5a43-4a57-9c0e-2d7f4a9b1c04";

std::filesystem::path golden_path(const std::string& name) {
  return std::filesystem::path(KORVA_SOURCE_DIR) / "tests" / "commands" / "golden" / name;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Entry {
  std::string ledger;
  int64_t debit = 0;
  int64_t credit = 0;
};

struct Line {
  std::string item;
  int64_t quantity = 0;
  int64_t rate = 0;
  int64_t amount = 0;
};

class EinvoiceDocuments : public BooksTest {
 protected:
  void SetUp() override {
    BooksTest::SetUp();
    app.exec("UPDATE companies SET gstin = ?2 WHERE id = ?1", {company_id, kCompanyGstin});
    customer = add_party("Kaveri Stores", kPartyGstin, "Maharashtra");
    walk_in = add_party("Walk-in Karnataka", std::nullopt, "Karnataka");
    tea = create_item("Assam Tea", {{"hsn_sac", "0902"}, {"gst_rate_basis_points", 500}})["id"];
    coffee = create_item("Filter Coffee", {{"hsn_sac", "0901"}, {"gst_rate_basis_points", 1800}})["id"];
  }

  std::string add_party(const std::string& name, const std::optional<std::string>& gstin,
                        const std::optional<std::string>& state) {
    const std::string id = add_ledger(name);
    exec("UPDATE ledgers SET gstin = ?2, state = ?3 WHERE id = ?1", {id, gstin, state});
    return id;
  }

  // A voucher with a fixed id, its ledger entries and its inventory lines.
  std::string voucher(const std::string& id, const std::string& type, const std::string& number,
                      const std::vector<Entry>& entries, const std::vector<Line>& lines = {},
                      const std::optional<std::string>& place = std::nullopt, const std::string& status = "POSTED") {
    exec("INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date,"
         " status, place_of_supply, created_at, updated_at) VALUES (?1, ?2, 'fy', ?3, ?4, '2024-05-10', ?5, ?6, ?7,"
         " ?7)",
         {id, company_id, type, number, status, place, now_rfc3339()});
    for (size_t i = 0; i < entries.size(); ++i)
      add_entry(id, ledger_id_of(entries[i].ledger), entries[i].debit, entries[i].credit, std::nullopt,
                static_cast<int>(i));
    for (size_t i = 0; i < lines.size(); ++i)
      exec("INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise,"
           " line_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
           {new_uuid_v4(), id, lines[i].item, lines[i].quantity, lines[i].rate, lines[i].amount,
            static_cast<int64_t>(i)});
    return id;
  }

  // Entries name seeded ledgers by name, parties by id.
  std::string ledger_id_of(const std::string& name_or_id) {
    auto id = text("SELECT id FROM ledgers WHERE name = ?1", {name_or_id});
    return id.value_or(name_or_id);
  }

  // A normally booked intrastate invoice of 1,000.00 + 18% with two lines.
  std::string sale(const std::string& id = kSaleId, int64_t round_off = 0) {
    std::vector<Entry> entries = {
        {customer, 118000 + round_off, 0}, {"Sales", 0, 100000}, {"Output CGST", 0, 9000}, {"Output SGST", 0, 9000}};
    if (round_off != 0) entries.push_back({"Round Off", 0, round_off});
    return voucher(id, "SALES", "SI/2024-25/1", entries,
                   {{tea, 2000, 30000, 60000}, {coffee, 1000, 40000, 40000}}, "Maharashtra");
  }

  json payload(const std::string& voucher_id) { return ok("build_einvoice_payload", {{"voucherId", voucher_id}}); }
  std::string payload_bytes(const std::string& voucher_id) {
    const Reply reply = app.call("build_einvoice_payload", with_company({{"voucherId", voucher_id}}));
    EXPECT_TRUE(reply.ok) << reply.body;
    return reply.body;
  }

  // The reply equals the golden file byte for byte. With
  // KORVA_UPDATE_GOLDEN set the file is written instead.
  void expect_golden(const std::string& voucher_id, const std::string& file) {
    const std::string bytes = payload_bytes(voucher_id);
    if (std::getenv("KORVA_UPDATE_GOLDEN")) {
      std::ofstream(golden_path(file), std::ios::binary) << bytes;
      return;
    }
    EXPECT_EQ(bytes, read_file(golden_path(file))) << file;
  }

  std::string customer, walk_in, tea, coffee;
};

// ---- the document ----

TEST_F(EinvoiceDocuments, SalesInvoiceIsTheGoldenDocumentAndPassesEveryCheck) {
  sale();
  expect_golden(kSaleId, "einvoice_sales_invoice.json");
  const json doc = payload(kSaleId);
  EXPECT_EQ(doc["document_type"], "INV");
  EXPECT_EQ(doc["supplier_gstin"], kCompanyGstin);
  EXPECT_EQ(doc["line_items"].size(), 2u);
  // The reply is the document's own JSON text, the bytes a provider hashes.
  const auto conn = company_db();
  const auto built = build_einvoice_document(conn, kCompanyGstin, kSaleId);
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(einvoice_document_json(*built), payload_bytes(kSaleId));
  EXPECT_TRUE(validate_einvoice_document(*built).empty());
}

TEST_F(EinvoiceDocuments, CreditNoteGivesCrnWithPositiveAmounts) {
  voucher(kCreditNoteId, "CREDIT_NOTE", "CN/2024-25/1",
          {{customer, 0, 11800}, {"Sales", 10000, 0}, {"Output CGST", 900, 0}, {"Output SGST", 900, 0}},
          {{tea, 1000, 10000, 10000}}, "Maharashtra");
  expect_golden(kCreditNoteId, "einvoice_credit_note.json");
  const json doc = payload(kCreditNoteId);
  EXPECT_EQ(doc["document_type"], "CRN");
  EXPECT_EQ(doc["taxable_paise"], 10000);
  EXPECT_EQ(doc["cgst_paise"], 900);
  EXPECT_EQ(doc["total_paise"], 11800);
}

TEST_F(EinvoiceDocuments, PlaceOfSupplyComesFromThePartyStateAndAbsentValuesAreNull) {
  voucher(kPartyStateSaleId, "SALES", "SI/2024-25/2", {{walk_in, 11800, 0}, {"Sales", 0, 10000}, {"Output IGST", 0, 1800}},
          {{coffee, 1000, 10000, 10000}}, "  ");
  exec("UPDATE items SET hsn_sac = NULL, gst_rate_basis_points = NULL WHERE id = ?1", {coffee});
  expect_golden(kPartyStateSaleId, "einvoice_party_state.json");
  const json doc = payload(kPartyStateSaleId);
  EXPECT_EQ(doc["place_of_supply"], "Karnataka");
  EXPECT_TRUE(doc["recipient_gstin"].is_null());
  EXPECT_TRUE(doc["line_items"][0]["hsn_sac"].is_null());
  EXPECT_TRUE(doc["line_items"][0]["gst_rate_basis_points"].is_null());
}

TEST_F(EinvoiceDocuments, InvoiceWithoutInventoryLinesBuildsAnEmptyLineList) {
  voucher(kNoLinesSaleId, "SALES", "SI/2024-25/3",
          {{customer, 59000, 0}, {"Sales", 0, 50000}, {"Output CGST", 0, 4500}, {"Output SGST", 0, 4500}}, {},
          "Maharashtra");
  expect_golden(kNoLinesSaleId, "einvoice_no_lines.json");
  const auto built = build_einvoice_document(company_db(), kCompanyGstin, kNoLinesSaleId);
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(validate_einvoice_document(*built), std::vector<std::string>{"At least one line item is required"});
}

// What was wrong: the document left the round-off out, so every invoice
// rounded to the rupee failed the total check and could get no IRN.
TEST_F(EinvoiceDocuments, TheRoundOffIsCarriedWithItsSignAndTheTotalAddsUp) {
  struct Case {
    const char* name;
    std::string type;
    std::vector<Entry> entries;
    int64_t round_off, total;
    bool adds_up;
  };
  const std::vector<Case> cases = {
      {"a sale rounded up by 0.40", "SALES",
       {{customer, 118040, 0}, {"Sales", 0, 100000}, {"Output CGST", 0, 9000}, {"Output SGST", 0, 9000},
        {"Round Off", 0, 40}},
       40, 118040, true},
      {"a sale rounded down by 0.30", "SALES",
       {{customer, 117970, 0}, {"Sales", 0, 100000}, {"Output IGST", 0, 18000}, {"Round Off", 30, 0}},
       -30, 117970, true},
      {"a credit note rounded up by 0.20", "CREDIT_NOTE",
       {{customer, 0, 11820}, {"Sales", 10000, 0}, {"Output IGST", 1800, 0}, {"Round Off", 20, 0}},
       20, 11820, true},
      // Something else charged to the party still stands out.
      {"a sale with 0.40 more on the party and no round-off", "SALES",
       {{customer, 118040, 0}, {"Sales", 0, 100000}, {"Output CGST", 0, 9000}, {"Output SGST", 0, 9000},
        {"Cash", 0, 40}},
       0, 118040, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "rounded-" + std::to_string(++n);
    voucher(id, c.type, "R/" + std::to_string(n), c.entries, {{tea, 1000, 100000, 100000}}, "Maharashtra");
    const json doc = payload(id);
    EXPECT_EQ(doc["round_off_paise"], c.round_off);
    EXPECT_EQ(doc["total_paise"], c.total);
    const auto built = build_einvoice_document(company_db(), kCompanyGstin, id);
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(validate_einvoice_document(*built),
              c.adds_up ? std::vector<std::string>{}
                        : std::vector<std::string>{"Total does not equal taxable value plus tax"});
  }
}

TEST_F(EinvoiceDocuments, CompanyWithoutGstinGivesAnEmptySupplierGstin) {
  app.exec("UPDATE companies SET gstin = NULL WHERE id = ?1", {company_id});
  sale();
  EXPECT_EQ(payload(kSaleId)["supplier_gstin"], "");
}

TEST_F(EinvoiceDocuments, LineWhoseItemIsGoneDropsOut) {
  sale();
  {
    const auto conn = company_db();
    ASSERT_TRUE(conn.execute("PRAGMA foreign_keys = OFF"));
    ASSERT_TRUE(conn.execute("UPDATE voucher_inventory_lines SET item_id = 'gone' WHERE item_id = ?1", {tea}));
  }
  const json lines = payload(kSaleId)["line_items"];
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["item_name"], "Filter Coffee");
}

// ---- refusals ----

TEST_F(EinvoiceDocuments, RefusalsNameWhatIsWrong) {
  sale();
  voucher("draft-1", "SALES", "SI/D/1", {{customer, 100, 0}, {"Sales", 0, 100}}, {}, std::nullopt, "DRAFT");
  voucher("cancelled-1", "SALES", "SI/C/1", {{customer, 100, 0}, {"Sales", 0, 100}}, {}, std::nullopt, "CANCELLED");
  voucher("receipt-1", "RECEIPT", "RC/1", {{"Cash", 100, 0}, {customer, 0, 100}});
  voucher("purchase-1", "PURCHASE", "PI/1", {{"Purchase", 100, 0}, {customer, 0, 100}});
  // Only taxable and tax ledgers: no party candidate, so the register has no row.
  voucher("no-party-1", "SALES", "SI/N/1", {{"Sales", 0, 100}, {"Output CGST", 100, 0}});
  struct Case {
    std::string voucher_id;
    std::string text;
  } cases[] = {
      {"nope", "Posted voucher not found"},
      {"draft-1", "Posted voucher not found"},
      {"cancelled-1", "Posted voucher not found"},
      {std::string(kSaleId) + " ", "Posted voucher not found"},
      {"receipt-1", "e-Invoice is only supported for Sales/Credit Note, not RECEIPT"},
      {"purchase-1", "e-Invoice is only supported for Sales/Credit Note, not PURCHASE"},
      {"no-party-1", "Voucher not found in GST register"},
  };
  for (const Case& c : cases) EXPECT_EQ(err("build_einvoice_payload", {{"voucherId", c.voucher_id}}), c.text);
}

TEST_F(EinvoiceDocuments, PreviewNeedsEinvoiceView) {
  expect_permission_refusals(
      {{"build_einvoice_payload", "EINVOICE", "VIEW", Scope::Company, company_args({{"voucherId", "x"}})}},
      company_with_file);
}

// ---- the checks ----

EinvoiceDocument valid_document() {
  EinvoiceDocument doc;
  doc.source_voucher_id = "v-1";
  doc.document_type = "INV";
  doc.document_number = "SI/1";
  doc.document_date = "2024-05-10";
  doc.supplier_gstin = kCompanyGstin;
  doc.recipient_gstin = kPartyGstin;
  doc.place_of_supply = "Maharashtra";
  doc.taxable_paise = Money(100000);
  doc.cgst_paise = Money(9000);
  doc.sgst_paise = Money(9000);
  doc.igst_paise = Money(0);
  doc.total_paise = Money(118000);
  doc.line_items = {EinvoiceLineItem{"Tea", "0902", Quantity(1000), "NOS", Money(100000), Money(100000), Rate(1800)}};
  return doc;
}

TEST(EinvoiceChecks, ChecksRunInOrderAndReportEveryFailure) {
  using Issues = std::vector<std::string>;
  const EinvoiceLineItem coded{"Tea", "0902", Quantity(1), "NOS", Money(1), Money(1), std::nullopt};
  struct Case {
    const char* name;
    std::function<void(EinvoiceDocument&)> change;
    Issues issues;
  } cases[] = {
      {"a complete document", [](EinvoiceDocument&) {}, {}},
      {"a total 40 paise above the sum", [](EinvoiceDocument& d) { d.total_paise = Money(118040); },
       {"Total does not equal taxable value plus tax"}},
      {"the same total with its round-off of 40 paise",
       [](EinvoiceDocument& d) {
         d.total_paise = Money(118040);
         d.round_off_paise = Money(40);
       },
       {}},
      {"a round-off that took 1 paisa away",
       [](EinvoiceDocument& d) {
         d.taxable_paise = Money(100001);
         d.round_off_paise = Money(-1);
       },
       {}},
      {"freight charged without GST, as other charges",
       [](EinvoiceDocument& d) {
         d.total_paise = Money(168000);
         d.other_charges_paise = Money(50000);
       },
       {}},
      {"a round-off on the wrong side",
       [](EinvoiceDocument& d) {
         d.total_paise = Money(118040);
         d.round_off_paise = Money(-40);
       },
       {"Total does not equal taxable value plus tax"}},
      {"everything missing, all amounts zero",
       [](EinvoiceDocument& d) {
         d.supplier_gstin = "";
         d.recipient_gstin.reset();
         d.document_number = " ";
         d.place_of_supply.reset();
         d.line_items.clear();
         d.taxable_paise = d.cgst_paise = d.sgst_paise = d.igst_paise = d.total_paise = Money(0);
       },
       {"Supplier GSTIN is missing or invalid", "Recipient GSTIN is required and must be valid for e-Invoice (B2B only)",
        "Invoice number is missing", "Place of supply is missing", "At least one line item is required",
        "Taxable value must be greater than zero"}},
      {"lines 2 and 3 without HSN/SAC, between the line and taxable checks",
       [&](EinvoiceDocument& d) {
         EinvoiceLineItem absent = coded, spaces = coded;
         absent.hsn_sac.reset();
         spaces.hsn_sac = " \u00A0\u3000";
         d.line_items = {coded, absent, spaces};
         d.place_of_supply = "\u2003";
         d.taxable_paise = Money(-1);
         d.total_paise = Money(17999);
       },
       {"Place of supply is missing", "Line 2 is missing HSN/SAC", "Line 3 is missing HSN/SAC",
        "Taxable value must be greater than zero"}},
      {"GSTINs in lower case and with surrounding spaces pass",
       [](EinvoiceDocument& d) {
         d.supplier_gstin = "29abcde1234f1z5";
         d.recipient_gstin = "  27AAACR5055K1Z5\t";
       },
       {}},
      {"a 14-character supplier GSTIN", [](EinvoiceDocument& d) { d.supplier_gstin = "29ABCDE1234F1Z"; },
       {"Supplier GSTIN is missing or invalid"}},
      {"a 16-character recipient GSTIN", [](EinvoiceDocument& d) { d.recipient_gstin = "27AAACR5055K1Z55"; },
       {"Recipient GSTIN is required and must be valid for e-Invoice (B2B only)"}},
      {"another letter than Z in the fourteenth place", [](EinvoiceDocument& d) { d.recipient_gstin = "27AAACR5055K1Y5"; },
       {"Recipient GSTIN is required and must be valid for e-Invoice (B2B only)"}},
      {"IGST counts in the total",
       [](EinvoiceDocument& d) {
         d.cgst_paise = d.sgst_paise = Money(0);
         d.igst_paise = Money(18000);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EinvoiceDocument doc = valid_document();
    c.change(doc);
    EXPECT_EQ(validate_einvoice_document(doc), c.issues);
  }
}

TEST(EinvoiceChecks, AnyLineMissingTextStopsAtTheFirstBlankCode) {
  const EinvoiceLineItem coded{"Tea", "0902", Quantity(1), "NOS", Money(1), Money(1), std::nullopt};
  EinvoiceLineItem blank = coded;
  blank.hsn_sac = "\u00A0";
  EXPECT_FALSE(any_line_missing_text({}));
  EXPECT_FALSE(any_line_missing_text({coded, coded}));
  EXPECT_TRUE(any_line_missing_text({coded, blank}));
}

}  // namespace
}  // namespace korva::testing
