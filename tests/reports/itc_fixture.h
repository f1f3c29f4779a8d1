// A company's books for the ITC reconciliation tests: suppliers with GSTINs,
// purchases and debit notes planted as rows with their ledger entries, and
// helpers that import, match and list supplier (2B) records through the
// dispatcher as the screen calls them.
#pragma once

#include <optional>
#include <string>

#include "support/books_fixture.h"

namespace korva::testing {

// The figures of one book document, in paise.
struct BookFigures {
  int64_t taxable = 0;
  int64_t cgst = 0;
  int64_t sgst = 0;
  int64_t igst = 0;
};

class ItcBooks : public BooksTest {
 protected:
  static constexpr const char* kGstin = "27AAACR5055K1Z5";
  static constexpr const char* kOtherGstin = "29AABCT1332L1ZV";

  // A supplier ledger carrying `gstin` (none: no GSTIN on file).
  std::string supplier(const std::string& name, const std::optional<std::string>& gstin) {
    const std::string id = add_ledger(name, "Sundry Creditors", "SUPPLIER");
    exec("UPDATE ledgers SET gstin = ?1 WHERE id = ?2", {gstin, id});
    return id;
  }

  // A purchase (or debit note: the entries reversed) with its figures on the
  // exact ledgers the matching reads and the total on the party.
  std::string document(const std::string& type, const std::string& number, const std::string& date,
                       const std::optional<std::string>& reference, const std::string& party, BookFigures f,
                       const std::string& status = "POSTED") {
    const std::string v = add_voucher(type, number, date, status, reference);
    const bool note = type == "DEBIT_NOTE";
    const int64_t total = f.taxable + f.cgst + f.sgst + f.igst;
    int line = 0;
    const auto put = [&](const std::string& ledger, int64_t amount) {
      if (amount != 0) add_entry(v, ledger_id(ledger), note ? 0 : amount, note ? amount : 0, std::nullopt, line++);
    };
    put("Purchase", f.taxable);
    put("Input CGST", f.cgst);
    put("Input SGST", f.sgst);
    put("Input IGST", f.igst);
    add_entry(v, party, note ? total : 0, note ? 0 : total, std::nullopt, line++);
    return v;
  }
  std::string purchase(const std::string& number, const std::string& date, const std::optional<std::string>& reference,
                       const std::string& party, BookFigures f, const std::string& status = "POSTED") {
    return document("PURCHASE", number, date, reference, party, f, status);
  }

  // One 2B record in the JSON form, amounts in rupees.
  static json record(const std::string& gstin, const std::string& number, const std::string& date,
                     const std::string& taxable, const std::string& cgst = "0", const std::string& sgst = "0",
                     const std::string& igst = "0") {
    return {{"supplier_gstin", gstin}, {"invoice_number", number}, {"invoice_date", date},
            {"taxable_value", taxable}, {"cgst", cgst},             {"sgst", sgst},
            {"igst", igst}};
  }

  json import(const std::string& format, const std::string& content, const std::string& period = "062026") {
    return ok("import_itc_records", {{"sourcePeriod", period}, {"format", format}, {"content", content}});
  }
  std::string refuse_import(const std::string& format, const std::string& content,
                            const std::string& period = "062026") {
    return err("import_itc_records", {{"sourcePeriod", period}, {"format", format}, {"content", content}});
  }
  json import_json(const json& records, const std::string& period = "062026") {
    return import("JSON", records.dump(), period);
  }

  json reconcile_args(const std::string& period = "062026", std::optional<int64_t> tolerance = std::nullopt) {
    json args = {{"sourcePeriod", period}, {"fromDate", "2026-04-01"}, {"toDate", "2027-03-31"}};
    if (tolerance) args["tolerancePaise"] = *tolerance;
    return args;
  }
  void reconcile(const std::string& period = "062026", std::optional<int64_t> tolerance = std::nullopt) {
    EXPECT_TRUE(ok("reconcile_itc", reconcile_args(period, tolerance)).is_null());
  }

  json records(const std::string& period = "062026") { return ok("list_itc_records", {{"sourcePeriod", period}}); }
  json summary(const std::string& period = "062026") {
    return ok("itc_summary", {{"sourcePeriod", period}, {"fromDate", "2026-04-01"}, {"toDate", "2027-03-31"}});
  }

  std::string record_id(const std::string& invoice_number) {
    auto id = text("SELECT id FROM itc_reconciliation_records WHERE invoice_number = ?1", {invoice_number});
    EXPECT_TRUE(id.has_value()) << "no record " << invoice_number;
    return id.value_or("");
  }

  // Every stored column of every record, for "nothing changed" checks.
  std::string table_text() {
    return text("SELECT COALESCE(group_concat(row, '|'), '') FROM (SELECT id || ',' || supplier_gstin || ',' ||"
                " invoice_number || ',' || match_status || ',' || COALESCE(matched_voucher_id, '-') || ',' ||"
                " reviewed || ',' || COALESCE(review_note, '-') || ',' || COALESCE(linked_voucher_id, '-') || ',' ||"
                " COALESCE(ignored_reason, '-') AS row FROM itc_reconciliation_records ORDER BY id)")
        .value_or("?");
  }
};

}  // namespace korva::testing
