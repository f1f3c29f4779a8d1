// One small book for the GSTR workings and the GST validation warnings: a
// company in Maharashtra with a well-formed GSTIN, and May 2024 holding
//
//   SI-9   05-01  intrastate sale, no place of supply (party's state used),
//                 an inventory line of an item with HSN 8471
//   SI-10  05-02  interstate sale (IGST) to a party whose GSTIN has blanks
//                 around it, a line of an item without HSN/SAC
//   SI-11  05-03  a sale carrying CGST, SGST and IGST, place "maharashtra "
//   SI-12  05-04  an untaxed sale to an unregistered buyer, place of blanks
//   SI-13  05-04  a draft, SI-14 05-04 a cancelled sale (neither counts)
//   SI-15  05-05  a sale to two parties marked GST-registered without a
//                 GSTIN, the larger of which has no state
//   PI-1   05-06  a purchase from a supplier with a malformed GSTIN, state
//                 Karnataka, CGST/SGST input, no place of supply
//   CN-1   05-07  a credit note with IGST
//   DN-1   05-08  a sales-side debit note (CGST/SGST)
//   SI-16  05-10  tax without a taxable value, unbalanced (11800 / 1800)
//   SI-17  05-11  a sale with no party line (no register row)
//   JV-1   05-12  a journal on the customer (never examined)
//   DN-2   05-31  a purchase-side debit note (IGST), on the to date
//
// and SI-1 on 2024-04-30, just before the range. Two party ledgers have no
// state: the registered one without a GSTIN and one that is never used.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/books_fixture.h"

namespace korva::testing {

class GstrBook : public BooksTest {
 protected:
  static constexpr const char* kFrom = "2024-05-01";
  static constexpr const char* kTo = "2024-05-31";
  static constexpr const char* kCompanyGstin = "27AAACR5055K1Z5";
  static constexpr const char* kBadGstin = "29AAACD1234E1X5";  // 14th character is not Z

  struct Line {
    std::string ledger;
    int64_t debit = 0;
    int64_t credit = 0;
  };

  void SetUp() override {
    BooksTest::SetUp();
    set_company("Maharashtra", kCompanyGstin);
    sales = ledger_id("Sales");
    purchase = ledger_id("Purchase");
    out_cgst = ledger_id("Output CGST");
    out_sgst = ledger_id("Output SGST");
    out_igst = ledger_id("Output IGST");
    in_cgst = ledger_id("Input CGST");
    in_sgst = ledger_id("Input SGST");
    in_igst = ledger_id("Input IGST");
    round_off = ledger_id("Round Off");
    // Other seeded party ledgers would move the count of parties without a
    // state; the book's own parties are all there is.
    exec("UPDATE ledgers SET state = 'Maharashtra' WHERE party_type IN ('CUSTOMER', 'SUPPLIER', 'BOTH')");

    kaveri = party("Kaveri Stores", "CUSTOMER", kCompanyGstin, "Maharashtra");
    goa = party("Goa Traders", "CUSTOMER", " 30AABCG1234H1Z2 ", "Goa");
    walk_in = party("Walk-in Buyer", "CUSTOMER", std::nullopt, "Maharashtra");
    nameless = party("Nameless Co", "CUSTOMER", std::nullopt, std::nullopt, true);
    zed = party("Zed Nameless", "CUSTOMER", "", "Goa", true);
    deccan = party("Deccan Supplies", "SUPPLIER", kBadGstin, "Karnataka", false, "Sundry Creditors");
    party("Idle Party", "BOTH", std::nullopt, std::nullopt);

    const std::string widget = item("Widget", "8471");
    const std::string gadget = item("Gadget", std::nullopt);

    doc("SALES", "SI-1", "2024-04-30", {{kaveri, 11800}, {sales, 0, 10000}, {out_cgst, 0, 900}, {out_sgst, 0, 900}});
    si9 = doc("SALES", "SI-9", "2024-05-01",
              {{kaveri, 11800}, {sales, 0, 10000}, {out_cgst, 0, 900}, {out_sgst, 0, 900}});
    inventory_line(si9, widget, 10000);
    si10 = doc("SALES", "SI-10", "2024-05-02", {{goa, 11800}, {sales, 0, 10000}, {out_igst, 0, 1800}}, "Goa");
    inventory_line(si10, gadget, 10000);
    si11 = doc("SALES", "SI-11", "2024-05-03",
               {{kaveri, 13600}, {sales, 0, 10000}, {out_cgst, 0, 900}, {out_sgst, 0, 900}, {out_igst, 0, 1800}},
               "maharashtra ");
    si12 = doc("SALES", "SI-12", "2024-05-04", {{walk_in, 5000}, {sales, 0, 5000}}, "  ");
    doc("SALES", "SI-13", "2024-05-04", {{kaveri, 1000}, {out_igst, 0, 1000}}, std::nullopt, "DRAFT");
    doc("SALES", "SI-14", "2024-05-04", {{kaveri, 1000}, {out_igst, 0, 1000}}, std::nullopt, "CANCELLED");
    si15 = doc("SALES", "SI-15", "2024-05-05",
               {{zed, 800}, {nameless, 11000}, {sales, 0, 10000}, {out_cgst, 0, 900}, {out_sgst, 0, 900}});
    pi1 = doc("PURCHASE", "PI-1", "2024-05-06",
              {{purchase, 20000}, {in_cgst, 1800}, {in_sgst, 1800}, {deccan, 0, 23600}});
    cn1 = doc("CREDIT_NOTE", "CN-1", "2024-05-07", {{sales, 1000}, {out_igst, 180}, {goa, 0, 1180}}, "Goa");
    dn1 = doc("DEBIT_NOTE", "DN-1", "2024-05-08",
              {{kaveri, 1180}, {sales, 0, 1000}, {out_cgst, 0, 90}, {out_sgst, 0, 90}}, "Maharashtra");
    si16 = doc("SALES", "SI-16", "2024-05-10", {{kaveri, 11800}, {out_cgst, 0, 900}, {out_sgst, 0, 900}},
               "Maharashtra");
    si17 = doc("SALES", "SI-17", "2024-05-11", {{round_off, 500}, {sales, 0, 500}});
    doc("JOURNAL", "JV-1", "2024-05-12", {{kaveri, 100}, {sales, 0, 100}});
    dn2 = doc("DEBIT_NOTE", "DN-2", "2024-05-31", {{deccan, 1180}, {purchase, 0, 1000}, {in_igst, 0, 180}},
              "Karnataka");
  }

  // The company's state and GSTIN in the master file.
  void set_company(const std::optional<std::string>& state, const std::optional<std::string>& gstin) {
    auto m = app.state().master.lock();
    ASSERT_TRUE(m->execute("UPDATE companies SET state = ?2, gstin = ?3 WHERE id = ?1", {company_id, state, gstin}));
  }

  std::string party(const std::string& name, const std::string& type, const std::optional<std::string>& gstin,
                    const std::optional<std::string>& state, bool registered = false,
                    const std::string& group = "Sundry Debtors") {
    const std::string id = add_ledger(name, group, type);
    exec("UPDATE ledgers SET gstin = ?2, state = ?3, gst_registered = ?4 WHERE id = ?1",
         {id, gstin, state, registered ? 1 : 0});
    return id;
  }

  std::string item(const std::string& name, const std::optional<std::string>& hsn) {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO items (id, company_id, name, hsn_sac, gst_rate_basis_points, unit_id, created_at, updated_at)"
         " VALUES (?1, ?2, ?3, ?4, 1800, ?5, 'x', 'x')",
         {id, company_id, name, hsn, unit_id("NOS")});
    return id;
  }

  void inventory_line(const std::string& voucher, const std::string& item_id, int64_t amount) {
    exec("INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise,"
         " line_order) VALUES (?1, ?2, ?3, 1000, ?4, ?4, 0)",
         {new_uuid_v4(), voucher, item_id, amount});
  }

  // A voucher with its entries in line order.
  std::string doc(const std::string& type, const std::string& number, const std::string& date,
                  const std::vector<Line>& lines, const std::optional<std::string>& place = std::nullopt,
                  const std::string& status = "POSTED") {
    const std::string v = add_voucher(type, number, date, status);
    exec("UPDATE vouchers SET place_of_supply = ?2 WHERE id = ?1", {v, place});
    for (size_t i = 0; i < lines.size(); ++i)
      add_entry(v, lines[i].ledger, lines[i].debit, lines[i].credit, std::nullopt, static_cast<int>(i));
    return v;
  }

  json range(const std::string& from = kFrom, const std::string& to = kTo) {
    return {{"fromDate", from}, {"toDate", to}};
  }

  std::string sales, purchase, out_cgst, out_sgst, out_igst, in_cgst, in_sgst, in_igst, round_off;
  std::string kaveri, goa, walk_in, nameless, zed, deccan;
  std::string si9, si10, si11, si12, si15, si16, si17, pi1, cn1, dn1, dn2;
};

}  // namespace korva::testing
