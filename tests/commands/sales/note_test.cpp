// Credit and debit notes through the dispatcher: numbering, the entry order
// of both notes, return movements, the credit note's rupee rounding and the
// debit note's exact total, the GST case table run
// through both builders, the refusals in their order with nothing left
// behind, the debit note's stock shortage, the edit path, the reads with
// their own VIEW checks, the after-commit queue steps and the input records'
// decoding texts.
#include "commands/sales/note.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/engine_fixture.h"
#include "engine/gst_line.h"
#include "engine/voucher_checks.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Merges the top-level keys of `extra` into a copy of `in`, and `extra` wins where both have a
// key. A nested value such as `lines` is replaced whole, not merged, and the caller's own object
// stays as it was.
json with(json in, const json& extra) {
  in.update(extra);
  return in;
}

// A record as the dispatcher would decode it, for the calls made directly.
template <class T>
T decoded(const json& j) {
  // A failed decode is reported with its reason but does not stop the test, so the caller then
  // goes on with a record that may be only partly filled.
  T out;
  std::string why;
  EXPECT_TRUE(codec::FieldCodec<T>::decode(out, j, why)) << why;
  return out;
}

// One call made to a queue step, as "<step> <voucher type or job> <gstin>".
struct QueueLog {
  // The two lists run in parallel: a step adds one entry to each, so calls[n] was made for
  // voucher_ids[n].
  std::vector<std::string> calls;
  std::vector<std::string> voucher_ids;
};

// Fixture for the note commands. It swaps the real queue steps for recorders, so a test can see
// what was queued after a commit, and it builds valid inputs that a test then bends with `extra`
// to reach one rule at a time.
class Notes : public EngineTest {
 protected:
  // The base SetUp must run first, because the company, the year, the units and the connection
  // used below come from it.
  void SetUp() override {
    EngineTest::SetUp();
    // The company's state is what a note's place of supply is compared with: Maharashtra gives
    // CGST and SGST, another state gives IGST. Rows of `companies` are changed through app.exec,
    // ledgers and items through exec, and a test has to use the matching one.
    app.exec("UPDATE companies SET state = 'Maharashtra', gstin = '27AAAAA0000A1Z5' WHERE id = ?1", {company_id});
    ravi = add_ledger("Ravi Stores");
    kumar = add_ledger("Kumar Traders", "Sundry Creditors", "SUPPLIER");
    widget = add_item("Widget", 100000);  // 100 in stock, 18% taxable goods
    service = create_item("Fitting", {{"item_type", "SERVICE"}, {"unit_id", unit_id("PCS")}})["id"];
    loose = create_item("Loose Tea", {{"unit_id", unit_id("PCS")}})["id"];  // goods, not tracked
    // note_queue_steps() hands out a reference to shared state, so the steps in force are kept
    // here and put back in TearDown.
    saved = note_queue_steps();
    note_queue_steps() = recording_steps();
  }
  void TearDown() override {
    // The recorders hold `this`, so they must be out of the shared slot before this fixture is
    // destroyed, or a later test would call into a dead object.
    note_queue_steps() = saved;
    EngineTest::TearDown();
  }

  NoteQueueSteps recording_steps() {
    // The steps are given by position: compliance first, notification second. The lambdas reach
    // `queue` and `fail_compliance` through `this`, so a test may reset the log or set the flag
    // after SetUp and the change takes effect.
    return {[this](AppState&, const db::Connection&, std::string_view, std::string_view gstin, std::string_view id,
                   std::string_view job) -> Status {
              queue.calls.push_back("compliance " + std::string(job) + " " + std::string(gstin));
              queue.voucher_ids.emplace_back(id);
              // The call is recorded before the failure is returned, so a failing step still shows
              // up in the log.
              if (fail_compliance) return validation_error("compliance queue is down");
              return {};
            },
            [this](AppState&, const db::Connection&, std::string_view, std::string_view id,
                   VoucherType type) -> Status {
              queue.calls.push_back("notification " + std::string(codec::enum_name(type)));
              queue.voucher_ids.emplace_back(id);
              return {};
            }};
  }

  // Quantities are in thousandths and rates in paise: 2500 at 19999 means 2.5 units at 199.99.
  // `extra` is merged last, so it can also replace one of the three basic keys with a bad value.
  static json line(const std::string& item, int64_t milli, int64_t rate, json extra = json::object()) {
    return with({{"item_id", item}, {"quantity_scaled", milli}, {"rate_paise", rate}}, extra);
  }
  // A posted credit note within the company's state, valid as long as `lines` is. Tests override
  // single keys through `extra`; a test that needs a key to be absent must erase it afterwards.
  json credit(json lines, json extra = json::object()) {
    return with({{"financial_year_id", year_id},
                 {"voucher_date", "2024-05-10"},
                 {"customer_ledger_id", ravi},
                 {"place_of_supply", "Maharashtra"},
                 {"status", "POSTED"},
                 {"lines", std::move(lines)}},
                extra);
  }
  // Starts from the credit note's input and exchanges the party key, so both kinds share their
  // defaults and overrides.
  json debit(json lines, json extra = json::object()) {
    json in = credit(std::move(lines), extra);
    in.erase("customer_ledger_id");
    // The supplier falls back to Kumar when `extra` names none. Kumar is wrapped in json so that
    // both branches of the conditional have the same type.
    in["supplier_ledger_id"] = extra.contains("supplier_ledger_id") ? extra["supplier_ledger_id"] : json(kumar);
    return in;
  }

  json create_credit(json in) { return ok("create_credit_note", {{"input", std::move(in)}}); }
  json create_debit(json in) { return ok("create_debit_note", {{"input", std::move(in)}}); }

  // Entries as (ledger name, debit, credit) for comparison; only the round
  // off carries a description.
  static json entry_view(const json& voucher) {
    // The entries stay in the order the voucher lists them, so comparing the result checks the
    // entry order as well as the amounts.
    json out = json::array();
    for (const json& e : voucher["entries"]) {
      EXPECT_EQ(e["description"], e["ledger_name"] == "Round Off" ? json("Invoice round off") : json(nullptr));
      out.push_back({e["ledger_name"], e["debit_paise"], e["credit_paise"]});
    }
    return out;
  }

  std::string ravi, kumar, widget, service, loose;
  NoteQueueSteps saved;
  QueueLog queue;
  // Makes the compliance step return an error, to show that a note outlives a failed follow-up. It
  // starts false for each test because the fixture is built anew.
  bool fail_compliance = false;
};

// ---- posting ----

TEST_F(Notes, ACreditNoteDebitsSalesAndTaxesAndCreditsTheCustomerLast) {
  // The three lines cover three kinds of item: a tracked good priced with tax included, a service
  // of 2 at 5.00, and a good without stock tracking. All carry 18%, so the taxable value is 100.00
  // + 10.00 + 10.00 = 120.00.
  const json v = create_credit(credit(
      {line(widget, 1000, 11800, {{"rate_is_inclusive", true}}), line(service, 2000, 500), line(loose, 1000, 1000)},
      {{"original_invoice_reference", "SAL/24-25/00007"}, {"original_invoice_date", "2024-05-01"},
       {"narration", "damaged in transit"}}));
  EXPECT_EQ(v["voucher_number"], "CRN/24-25/00001");
  EXPECT_EQ(v["voucher_type"], "CREDIT_NOTE");
  EXPECT_EQ(v["status"], "POSTED");
  EXPECT_EQ(v["reference_number"], "SAL/24-25/00007");
  EXPECT_EQ(v["reference_date"], "2024-05-01");
  EXPECT_EQ(v["narration"], "damaged in transit");
  // 118.00 inclusive -> 100.00 + 9.00 + 9.00; the service 10.00 and the tea
  // 10.00 at 18% add 1.80 + 1.80 each side: 141.60, owed as 142.00.
  EXPECT_EQ(entry_view(v), json::parse(R"([
    ["Sales", 12000, 0],
    ["Output CGST", 1080, 0],
    ["Output SGST", 1080, 0],
    ["Ravi Stores", 0, 14200],
    ["Round Off", 40, 0]])"));
  EXPECT_EQ(v["taxable_paise"], 12000);
  EXPECT_EQ(v["cgst_paise"], 1080);
  EXPECT_EQ(v["sgst_paise"], 1080);
  EXPECT_EQ(v["igst_paise"], 0);
  EXPECT_EQ(v["grand_total_paise"], 14200);
  // Every line is kept; only the tracked good comes back into stock.
  ASSERT_EQ(v["inventory_lines"].size(), 3u);
  // The stored amount is the taxable value, 100.00, not the tax-inclusive 118.00 that was entered.
  EXPECT_EQ(v["inventory_lines"][0]["amount_paise"], 10000);
  ASSERT_EQ(v["movements"].size(), 1u);
  EXPECT_EQ(v["movements"][0]["item_id"], widget);
  EXPECT_EQ(v["movements"][0]["movement_type"], "SALES_RETURN_IN");
  EXPECT_EQ(v["movements"][0]["quantity_scaled"], 1000);
  EXPECT_EQ(v["movements"][0]["godown_id"], main_godown);
  EXPECT_EQ(v["movements"][0]["movement_date"], "2024-05-10");

  // The flat result: the voucher's keys, then the five totals in order.
  const Reply raw = app.call("create_credit_note", with_company({{"input", credit({line(widget, 1000, 100)})}}));
  ASSERT_TRUE(raw.ok) << raw.body;
  EXPECT_EQ(raw.body.find("{\"id\""), 0u);
  // `at` moves forward from one key to the next, so each total has to make its first appearance
  // after the one before it, and all five after `movements`.
  size_t at = raw.body.find("\"movements\"");
  for (const char* key : {"taxable_paise", "cgst_paise", "sgst_paise", "igst_paise", "grand_total_paise"}) {
    const size_t next = raw.body.find("\"" + std::string(key) + "\"");
    EXPECT_LT(at, next) << key;
    at = next;
  }
  // The second note of the year takes the next number, which also shows that the raw call really
  // posted.
  EXPECT_EQ(json::parse(raw.body)["voucher_number"], "CRN/24-25/00002");
}

TEST_F(Notes, ADebitNoteDebitsTheSupplierFirstAndSendsGoodsOut) {
  // Karnataka is another state: IGST only, on the input side.
  const json v = create_debit(debit({line(widget, 2500, 19999), line(service, 1000, 1000)},
                                    {{"place_of_supply", "Karnataka"}}));
  EXPECT_EQ(v["voucher_number"], "DBN/24-25/00001");
  EXPECT_EQ(v["voucher_type"], "DEBIT_NOTE");
  // 499.98 + 10.00 at 18%: 90.00 + 1.80.
  EXPECT_EQ(entry_view(v), json::parse(R"([
    ["Kumar Traders", 60178, 0],
    ["Purchase", 0, 50998],
    ["Input IGST", 0, 9180]])"));
  // Rounding happens per line: 2.5 x 199.99 is 499.975, kept as 499.98, whose 18% is 89.9964, kept
  // as 90.00. With the service's 1.80 that makes 91.80, and 509.98 + 91.80 = 601.78.
  EXPECT_EQ(v["igst_paise"], 9180);
  EXPECT_EQ(v["cgst_paise"], 0);
  EXPECT_EQ(v["grand_total_paise"], 60178);
  ASSERT_EQ(v["movements"].size(), 1u);
  EXPECT_EQ(v["movements"][0]["movement_type"], "PURCHASE_RETURN_OUT");
  EXPECT_EQ(v["movements"][0]["quantity_scaled"], 2500);

  // Within the state the input taxes split, credited after Purchase.
  const json local = create_debit(debit({line(widget, 1000, 5006)}));
  // 18% of 50.06 is 9.0108, rounded to 9.01 as a whole and then split. CGST gets 4.50 and SGST the
  // odd paisa, 4.51. Rounding two halves of 9% separately would give 4.51 twice and a total one
  // paisa higher.
  EXPECT_EQ(entry_view(local), json::parse(R"([
    ["Kumar Traders", 5907, 0],
    ["Purchase", 0, 5006],
    ["Input CGST", 0, 450],
    ["Input SGST", 0, 451]])"));
}

TEST_F(Notes, ACreditNoteRoundsToTheRupeeAsAnInvoiceDoesADebitNoteStaysExact) {
  // Collects all round off entries rather than the first, so an unexpected second one would fail
  // the comparison, and an empty array states that none was booked.
  const auto round_off = [&](const json& v) {
    json out = json::array();
    for (const json& e : v["entries"])
      if (e["ledger_name"] == "Round Off") out.push_back({e["debit_paise"], e["credit_paise"], e["description"]});
    return out;
  };
  // 249.98 at 18%: 45.00 tax, 294.98 in all, owed as 295.00: the 2 paise added lie on Round Off's debit.
  const json up = create_credit(credit({line(widget, 1000, 24998)}));
  EXPECT_EQ(up["cgst_paise"], 2250);
  EXPECT_EQ(up["grand_total_paise"], 29500);
  // Index 3 holds the customer because Sales, CGST and SGST come before it; Round Off follows
  // after the party.
  EXPECT_EQ(up["entries"][3]["ledger_name"], "Ravi Stores");
  EXPECT_EQ(up["entries"][3]["credit_paise"], 29500);
  EXPECT_EQ(round_off(up), json::parse(R"([[2, 0, "Invoice round off"]])"));
  // 100.40 at 18%: 18.07 tax, 118.47 in all, owed as 118.00: the 47 paise given up lie on its credit.
  const json down = create_credit(credit({line(widget, 1000, 10040)}));
  // The debits are 100.40 + 18.07 = 118.47 and the customer is credited 118.00, so the voucher
  // balances only with 0.47 on Round Off's credit side.
  EXPECT_EQ(down["grand_total_paise"], 11800);
  EXPECT_EQ(round_off(down), json::parse(R"([[0, 47, "Invoice round off"]])"));
  // A whole-rupee total books no round off.
  EXPECT_EQ(round_off(create_credit(credit({line(widget, 1000, 10000)}))), json::array());
  // The list shows what the customer is credited, whichever way it rounded.
  json listed = json::object();
  // The rows are keyed by voucher number because these notes share one date, and the test should
  // not depend on how the list orders equal dates.
  for (const json& row : ok("list_notes", {{"voucherType", "CREDIT_NOTE"}})) listed[row["voucher_number"].get<std::string>()] = row["total_paise"];
  EXPECT_EQ(listed[up["voucher_number"].get<std::string>()], 29500);
  EXPECT_EQ(listed[down["voucher_number"].get<std::string>()], 11800);

  // The same line as in the first credit note above, so the two results differ only by the
  // rounding: 294.98 here against 295.00 there.
  const json d = create_debit(debit({line(widget, 1000, 24998)}));
  EXPECT_EQ(d["grand_total_paise"], 29498);
  EXPECT_EQ(d["entries"][0]["debit_paise"], 29498);
  EXPECT_EQ(round_off(d), json::array());
  EXPECT_EQ(ok("list_notes", {{"voucherType", "DEBIT_NOTE"}})[0]["total_paise"], 29498);
}

TEST_F(Notes, EachTypeIsNumberedInItsOwnYearlySequence) {
  // A second financial year is inserted directly, so that numbering can be compared between years
  // as well as between note types.
  const std::string year_2026 = new_uuid_v4();
  app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, created_at)"
           " VALUES (?1, ?2, '2026-04-01', '2027-03-31', 0, ?3)",
           {year_2026, company_id, now_rfc3339()});
  // The note date is the first day of the new year. Year and date must be changed together, since
  // a date outside the chosen year is refused.
  const json in_2026 = {{"financial_year_id", year_2026}, {"voucher_date", "2026-04-01"}};
  EXPECT_EQ(create_credit(credit({line(service, 1000, 100)}, in_2026))["voucher_number"], "CRN/26-27/00001");
  EXPECT_EQ(create_debit(debit({line(service, 1000, 100)}, in_2026))["voucher_number"], "DBN/26-27/00001");
  // A draft takes its number too.
  EXPECT_EQ(create_credit(credit({line(service, 1000, 100)}, with(in_2026, {{"status", "DRAFT"}})))["voucher_number"],
            "CRN/26-27/00002");
  // The fixture's own year still starts at 00001 after two credit notes in 2026, so the counters
  // are kept per year and not per type alone.
  EXPECT_EQ(create_credit(credit({line(service, 1000, 100)}))["voucher_number"], "CRN/24-25/00001");
}

TEST_F(Notes, ADraftBooksItsLinesButQueuesNothing) {
  // The status key is removed rather than set, so this also checks that a note without a status is
  // taken as a draft.
  json in = credit({line(widget, 1000, 100)});
  in.erase("status");
  const json v = create_credit(in);
  EXPECT_EQ(v["status"], "DRAFT");
  // A draft already carries its stock movement; what sets it apart here is its status and the
  // absence of follow-up calls.
  EXPECT_EQ(v["movements"].size(), 1u);
  EXPECT_TRUE(queue.calls.empty());
}

// ---- the GST case table ----

const json& gst_cases() {
  // A function-local static, so the file is read once and the pointers that the table test keeps
  // into it stay valid for the whole run.
  static const json table = [] {
    std::ifstream in(std::string(KORVA_SOURCE_DIR) + "/ui/src/shared/gst_line_cases.json");
    EXPECT_TRUE(in.good()) << "case table missing";
    // With exceptions off, a missing or malformed file gives a discarded value instead of a throw.
    // The test has to check is_discarded() before it indexes the table.
    return json::parse(in, nullptr, /*allow_exceptions=*/false);
  }();
  return table;
}

// Uses at() because it throws on a missing key, while operator[] on a const json requires the key
// to exist.
int64_t i(const json& j, const char* key) { return j.at(key).get<int64_t>(); }

TEST_F(Notes, TheGstCaseTableRunsThroughBothBuilders) {
  ASSERT_FALSE(gst_cases().is_discarded());
  // The GST rate belongs to the item and not to the note line, so one item is made for each
  // distinct rate in the table and shared by the cases that use it.
  std::map<int64_t, std::string> item_at_rate;
  for (const json& c : gst_cases()["lines"]) {
    const int64_t rate = i(c, "gst_rate_basis_points");
    if (!item_at_rate.contains(rate)) {
      item_at_rate[rate] = create_item("Rated " + std::to_string(rate), {{"gst_rate_basis_points", rate}})["id"];
    }
  }
  // Intra- and inter-state cases each make one note of every line, through
  // the dispatcher; every line is also built alone.
  for (bool inter_state : {false, true}) {
    // The expected totals are sums of the per-line results. A builder that taxed the sum of the
    // lines instead could differ by a few paise and would fail below.
    json lines = json::array();
    // Pointers to the table's cases in the order their lines are added, so cases[n] can be matched
    // with the voucher's inventory line n.
    std::vector<const json*> cases;
    int64_t taxable = 0, cgst = 0, sgst = 0, igst = 0;
    for (const json& c : gst_cases()["lines"]) {
      if (c["inter_state"].get<bool>() != inter_state) continue;
      const json l = line(item_at_rate[i(c, "gst_rate_basis_points")], i(c, "quantity_milli"), i(c, "rate_paise"),
                          {{"discount_paise", i(c, "discount_paise")}, {"rate_is_inclusive", c["rate_is_inclusive"]}});
      lines.push_back(l);
      cases.push_back(&c);
      taxable += i(c, "taxable_paise");
      cgst += i(c, "cgst_paise");
      sgst += i(c, "sgst_paise");
      igst += i(c, "igst_paise");

      const std::string place = inter_state ? "Karnataka" : "Maharashtra";
      const json one = credit({l}, {{"place_of_supply", place}});
      // The builders are called directly with the company's state as an argument. They return a
      // draft and its totals without posting, so a wrong case is reported by its own name instead
      // of being hidden in the sum of many lines.
      auto credit_build = build_credit_note_voucher(conn, "Maharashtra", decoded<NewCreditNoteInput>(one));
      auto debit_build = build_debit_note_voucher(
          conn, "Maharashtra", decoded<NewDebitNoteInput>(debit({l}, {{"place_of_supply", place}})));
      for (auto* build : {&credit_build, &debit_build}) {
        // ASSERT is used because the result is dereferenced next. In `**build` the first star
        // follows the loop's pointer and the second opens the result.
        ASSERT_TRUE(build->has_value()) << c["name"] << build->error().debug();
        const NoteBuild& b = **build;
        EXPECT_EQ(b.taxable_paise.paise(), i(c, "taxable_paise")) << c["name"];
        EXPECT_EQ(b.cgst_paise.paise(), i(c, "cgst_paise")) << c["name"];
        EXPECT_EQ(b.sgst_paise.paise(), i(c, "sgst_paise")) << c["name"];
        EXPECT_EQ(b.igst_paise.paise(), i(c, "igst_paise")) << c["name"];
        ASSERT_EQ(b.draft.inventory_lines.size(), 1u);
        // Recomputes the amount from the stored line, which has to agree with the taxable value
        // the builder reported. A failed computation becomes -1 paise, which then shows up as a
        // mismatch.
        EXPECT_EQ(inventory_line_amount(b.draft.inventory_lines[0]).value_or(Money(-1)).paise(),
                  i(c, "taxable_paise"))
            << c["name"];
      }
    }
    // Guards against a table that has no case of one kind, which would otherwise send an empty
    // note to the dispatcher.
    ASSERT_FALSE(cases.empty());
    const json place = {{"place_of_supply", inter_state ? "Karnataka" : "Maharashtra"}};
    const int64_t exact = taxable + cgst + sgst + igst;
    for (const json& v : {create_credit(credit(lines, place)), create_debit(debit(lines, place))}) {
      EXPECT_EQ(v["taxable_paise"], taxable);
      EXPECT_EQ(v["cgst_paise"], cgst);
      EXPECT_EQ(v["sgst_paise"], sgst);
      EXPECT_EQ(v["igst_paise"], igst);
      // Both notes share the four sums and differ in the last step: the credit note rounds the
      // exact total to whole rupees, the debit note keeps it.
      EXPECT_EQ(v["grand_total_paise"], v["voucher_type"] == "CREDIT_NOTE" ? round_to_rupee(Money(exact)).paise() : exact);
      ASSERT_EQ(v["inventory_lines"].size(), cases.size());
      for (size_t n = 0; n < cases.size(); ++n)
        EXPECT_EQ(v["inventory_lines"][n]["amount_paise"], i(*cases[n], "taxable_paise")) << (*cases[n])["name"];
    }
  }
}

TEST_F(Notes, TheStateRuleAndTheItemsOwnRateDecideTheTax) {
  // A blank place of supply is the party's state (it used to read as another
  // state): the Maharashtra customer's credit note splits, the Goa supplier's
  // debit note is IGST; each note keeps the state it used.
  exec("UPDATE ledgers SET state = 'Maharashtra' WHERE id = ?1", {ravi});
  exec("UPDATE ledgers SET state = 'Goa' WHERE id = ?1", {kumar});
  const json local = create_credit(credit({line(widget, 1000, 10050)}, {{"place_of_supply", ""}}));
  EXPECT_EQ(local["place_of_supply"], "Maharashtra");
  // 18% of 100.50 is 18.09, an odd number of paise, so CGST is the smaller half, 9.04.
  EXPECT_EQ(local["cgst_paise"], 904);
  const json goa = create_debit(debit({line(widget, 1000, 10050)}, {{"place_of_supply", " "}}));
  // A place holding nothing but a blank is treated like an empty one and replaced by the
  // supplier's state.
  EXPECT_EQ(goa["place_of_supply"], "Goa");
  EXPECT_EQ(goa["igst_paise"], 1809);
  // Neither the party nor the company has a state: refused.
  exec("UPDATE ledgers SET state = NULL WHERE id = ?1", {ravi});
  // Both sources have to be cleared for the refusal, because the message names the party's and the
  // company's state as the places looked at.
  app.exec("UPDATE companies SET state = NULL WHERE id = ?1", {company_id});
  EXPECT_EQ(err("create_credit_note", {{"input", credit({line(widget, 1000, 10050)}, {{"place_of_supply", ""}})}}),
            "Place of supply is required: neither the party nor the company has a state");
  exec("UPDATE ledgers SET state = NULL WHERE id = ?1", {kumar});

  // The company's state with blanks around it and the place in lower case is one state.
  app.exec("UPDATE companies SET state = ' Karnataka ' WHERE id = ?1", {company_id});
  // A CGST of 9.04 rather than an IGST of 18.09 proves that the two spellings were matched as the
  // same state.
  EXPECT_EQ(create_credit(credit({line(widget, 1000, 10050)}, {{"place_of_supply", "karnataka"}}))["cgst_paise"],
            904);
  // No company state: any place of supply is another state.
  app.exec("UPDATE companies SET state = NULL WHERE id = ?1", {company_id});
  EXPECT_EQ(create_credit(credit({line(widget, 1000, 10050)}, {{"place_of_supply", "Goa"}}))["igst_paise"], 1809);
  // A rate type not exactly "TAXABLE" is taxed at 0, inclusive or not.
  exec("UPDATE items SET gst_rate_type = 'taxable' WHERE id = ?1", {widget});
  const json v = create_credit(credit({line(widget, 1000, 11800, {{"rate_is_inclusive", true}})},
                                      {{"place_of_supply", "Goa"}}));
  // At rate 0 nothing is taken out of an inclusive price, so the full 118.00 is taxable.
  EXPECT_EQ(v["taxable_paise"], 11800);
  EXPECT_EQ(v["igst_paise"], 0);
  // Sales and the customer only: taxes of zero get no entry, and a whole-rupee total needs no
  // round off.
  EXPECT_EQ(v["entries"].size(), 2u);
}

// ---- refusals ----

TEST_F(Notes, EveryRefusalInItsOrderLeavesNothingBehind) {
  // The ledger differs from a proper customer in the letter case of its party type.
  const std::string lower = add_ledger("Lower Case", "Sundry Debtors", "customer");
  // Many of these inputs break several rules at once, and the expected text shows which check
  // speaks first. The first one has an unknown year, an unknown customer and no lines, and must be
  // refused for the year. The cases marked "engine" pass the note builder and are stopped later: a
  // discount of 100 on a line worth 100 is allowed by the builder, but leaves entries of zero.
  struct Case {
    const char* name;
    json input;
    std::string expected;
  } cases[] = {
      {"unknown year first", credit(json::array(), {{"financial_year_id", "nope"}, {"customer_ledger_id", "x"}}),
       "Financial year not found"},
      {"the party before the empty lines", credit(json::array(), {{"customer_ledger_id", "ghost"}}),
       "Ledger ghost not found"},
      {"a supplier is no customer", credit(json::array(), {{"customer_ledger_id", kumar}}),
       "Selected ledger is not a Customer/Both party"},
      {"party type compared exactly", credit({line(widget, 1000, 100)}, {{"customer_ledger_id", lower}}),
       "Selected ledger is not a Customer/Both party"},
      {"no lines", credit(json::array()), "Note must have at least one line"},
      {"quantity before rate", credit({line(widget, 0, -1)}), "Quantity must be positive"},
      {"rate before discount", credit({line(widget, 1, -1, {{"discount_paise", -1}})}), "Rate cannot be negative"},
      {"negative discount before the item", credit({line("ghost", 1, 1, {{"discount_paise", -1}})}),
       "Discount cannot be negative"},
      {"unknown item", credit({line("ghost", 1000, 100)}), "Item ghost not found"},
      {"discount above the gross", credit({line(widget, 1000, 100, {{"discount_paise", 101}})}),
       "Discount cannot exceed the line amount"},
      {"the first bad line decides", credit({line(widget, 1000, 100), line("ghost", 1000, 100), line(widget, 1, -1)}),
       "Item ghost not found"},
      {"engine: every line at 0", credit({line(widget, 1000, 100, {{"discount_paise", 100}})}),
       "An entry must have a non-zero debit or credit"},
      {"engine: a status in lower case", credit({line(widget, 1000, 100)}, {{"status", "posted"}}),
       "Invalid voucher status"},
      {"engine: outside the year", credit({line(widget, 1000, 100)}, {{"voucher_date", "2025-04-01"}}),
       "Voucher date is outside the selected financial year"},
  };
  // Taken after the extra ledger is added and before the first refusal, so the comparison below
  // covers all of the refused calls together.
  const int64_t before = written_rows();
  for (const auto& c : cases) EXPECT_EQ(err("create_credit_note", {{"input", c.input}}), c.expected) << c.name;
  EXPECT_EQ(err("create_debit_note", {{"input", debit({line(widget, 1000, 100)}, {{"supplier_ledger_id", ravi}})}}),
            "Selected ledger is not a Supplier/Both party");
  EXPECT_EQ(written_rows(), before);
  EXPECT_TRUE(queue.calls.empty());
  // The input has no lines either, so the company is looked up before the note is built. app.err
  // is used so that the test can name its own companyId.
  EXPECT_EQ(app.err("create_credit_note", {{"companyId", "nope"}, {"input", credit(json::array())}}),
            "Company nope not found");

  // A "BOTH" ledger is either party.
  const std::string both = add_ledger("Both Ways", "Sundry Debtors", "BOTH");
  // Both notes use the service, so this check of the party type does not depend on stock.
  EXPECT_EQ(create_credit(credit({line(service, 1000, 100)}, {{"customer_ledger_id", both}}))["status"], "POSTED");
  EXPECT_EQ(create_debit(debit({line(service, 1000, 100)}, {{"supplier_ledger_id", both}}))["status"], "POSTED");
}

TEST_F(Notes, SystemLedgersAreLookedUpOnlyForTheEntriesMade) {
  // One ledger of each side is removed. The credit note within the state needs only Output CGST
  // and Output SGST and still posts; moving it to Goa brings in Output IGST and fails.
  exec("DELETE FROM ledgers WHERE name IN ('Output IGST', 'Input CGST')");
  EXPECT_EQ(create_credit(credit({line(widget, 1000, 100)}))["igst_paise"], 0);
  EXPECT_EQ(err("create_credit_note", {{"input", credit({line(widget, 1000, 100)}, {{"place_of_supply", "Goa"}})}}),
            "System ledger 'Output IGST' not found");
  EXPECT_EQ(err("create_debit_note", {{"input", debit({line(widget, 1000, 100)})}}),
            "System ledger 'Input CGST' not found");
}

TEST_F(Notes, ADebitNoteCannotSendOutStockThatIsNotThere) {
  // What the company allows does not matter: a note never goes below zero.
  app.exec("UPDATE companies SET allow_negative_stock = 1 WHERE id = ?1", {company_id});
  // The row count shows that the refused note was rolled back in full, its number and entries
  // included.
  const int64_t before = written_rows();
  // 100001 is one thousandth of a unit more than the 100 in stock, so the limit is tested at its
  // edge. rfind with position 0 is a prefix test; the rest of the message is left open.
  const std::string refusal = err("create_debit_note", {{"input", debit({line(widget, 100001, 100)})}});
  EXPECT_EQ(refusal.rfind("Insufficient stock for ", 0), 0u) << refusal;
  EXPECT_EQ(written_rows(), before);
  // All of it may go.
  EXPECT_EQ(create_debit(debit({line(widget, 100000, 100)}))["movements"][0]["quantity_scaled"], 100000);
}

// ---- editing ----

TEST_F(Notes, AnEditKeepsTheNoteAndItsNumberAndAlwaysPosts) {
  const json posted = create_credit(credit({line(widget, 1000, 10000)}));
  const std::string id = posted["id"];
  // Forgets the calls made by the creation, so the empty list checked after the edit speaks for
  // the edit alone.
  queue.calls.clear();
  const json edited = ok("update_credit_note",
                         {{"id", id},
                          {"input", credit({line(widget, 2000, 10000), line(service, 1000, 500)},
                                           {{"status", "DRAFT"}, {"voucher_date", "2024-06-01"},
                                            {"place_of_supply", "Goa"}})}});
  EXPECT_EQ(edited["id"], id);
  EXPECT_EQ(edited["status"], "POSTED");
  EXPECT_EQ(edited["voucher_number"], posted["voucher_number"]);
  EXPECT_EQ(edited["version"], posted["version"].get<int64_t>() + 1);
  EXPECT_EQ(edited["voucher_date"], "2024-06-01");
  // 2 x 100.00 + 5.00 gives 205.00, and 18% of that is 36.90. The sum of 241.90 is owed as 242.00,
  // with 0.10 on Round Off. The two tax entries of the first version are gone because the place
  // moved to Goa.
  EXPECT_EQ(entry_view(edited), json::parse(R"([
    ["Sales", 20500, 0],
    ["Output IGST", 3690, 0],
    ["Ravi Stores", 0, 24200],
    ["Round Off", 10, 0]])"));
  EXPECT_EQ(edited["grand_total_paise"], 24200);
  EXPECT_EQ(edited["movements"].size(), 1u);
  EXPECT_EQ(edited["movements"][0]["quantity_scaled"], 2000);
  // Counted in the table itself: the edit replaces the old movement, since leaving it in place
  // would bring the goods back into stock twice.
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements WHERE voucher_id = ?1", {id}), 1);
  EXPECT_TRUE(queue.calls.empty());

  const json debit_note = create_debit(debit({line(widget, 1000, 100)}));
  queue.calls.clear();
  // The DRAFT in the input is ignored on this path too; an edited note comes out posted.
  EXPECT_EQ(ok("update_debit_note", {{"id", debit_note["id"]}, {"input", debit({line(widget, 3000, 100)},
                                                                                {{"status", "DRAFT"}})}})["status"],
            "POSTED");
  EXPECT_TRUE(queue.calls.empty());
  // A note keeps its type.
  EXPECT_EQ(err("update_credit_note", {{"id", debit_note["id"]}, {"input", credit({line(widget, 1000, 100)})}}),
            "Voucher type cannot be changed while editing");
}

TEST_F(Notes, OnlyAPostedNoteCanBeEditedAndTheBuilderSpeaksFirst) {
  // The note exists but is a draft, and the edit path answers for it in the same words as for an
  // id that was never used.
  const json draft = create_credit(credit({line(widget, 1000, 100)}, {{"status", "DRAFT"}}));
  const std::string id = draft["id"];
  EXPECT_EQ(err("update_credit_note", {{"id", id}, {"input", credit({line(widget, 1000, 100)})}}),
            "Posted voucher " + id + " not found");
  // The same draft now comes with an empty list. The note is built from the input before the
  // stored voucher is looked up, so the builder's text wins.
  EXPECT_EQ(err("update_credit_note", {{"id", id}, {"input", credit(json::array())}}),
            "Note must have at least one line");
  EXPECT_EQ(err("update_debit_note", {{"id", "ghost"}, {"input", debit({line(widget, 1000, 100)})}}),
            "Posted voucher ghost not found");
  // A version still at 1 shows that the refused edits did not touch the draft.
  EXPECT_EQ(ok("get_note", {{"id", id}})["version"], 1);

  // An edit that would send out more than is there is refused by the stock check.
  const json d = create_debit(debit({line(widget, 1000, 100)}));
  const std::string refusal =
      err("update_debit_note", {{"id", d["id"]}, {"input", debit({line(widget, 100001, 100)})}});
  EXPECT_EQ(refusal.rfind("Insufficient stock for ", 0), 0u) << refusal;
}

// ---- after the commit ----

TEST_F(Notes, PostedNotesQueueTheirFollowUpsAndAFailureDoesNotUndoThem) {
  const json c = create_credit(credit({line(widget, 1000, 100)}));
  // A credit note goes to compliance first and then to notification, in that order; the debit note
  // below queues a notification alone.
  EXPECT_EQ(queue.calls, (std::vector<std::string>{"compliance EINVOICE 27AAAAA0000A1Z5", "notification CREDIT_NOTE"}));
  EXPECT_EQ(queue.voucher_ids, (std::vector<std::string>{c["id"], c["id"]}));

  // Resets both lists. Clearing only `calls` would leave old ids in `voucher_ids` and break the
  // comparison of ids that follows.
  queue = {};
  const json d = create_debit(debit({line(widget, 1000, 100)}));
  EXPECT_EQ(queue.calls, (std::vector<std::string>{"notification DEBIT_NOTE"}));
  EXPECT_EQ(queue.voucher_ids, (std::vector<std::string>{d["id"]}));

  // A company without a GSTIN queues with an empty one; a failing step
  // still returns the note and the next step still runs.
  queue = {};
  fail_compliance = true;
  app.exec("UPDATE companies SET gstin = NULL WHERE id = ?1", {company_id});
  const json failed = create_credit(credit({line(widget, 1000, 100)}));
  EXPECT_EQ(failed["status"], "POSTED");
  // The first text ends in a space because the GSTIN after it is empty. The second entry proves
  // that the compliance error did not stop the notification.
  EXPECT_EQ(queue.calls, (std::vector<std::string>{"compliance EINVOICE ", "notification CREDIT_NOTE"}));
  // Read back with a separate call, so it is the stored note that is checked and not just the
  // reply of the create.
  EXPECT_EQ(ok("get_note", {{"id", failed["id"]}})["status"], "POSTED");

  queue = {};
  create_debit(debit({line(widget, 1000, 100)}, {{"status", "DRAFT"}}));
  EXPECT_TRUE(queue.calls.empty());
}

// The cores take the caller's context and check nothing of the session.
TEST_F(Notes, TheCoresPostWithTheContextTheCallerGives) {
  // With nobody logged in, a call that looked at the session could not succeed, so the posts below
  // depend on the context alone.
  app.log_out();
  // By position: company, company state, first and last day of the year, and whether the year is
  // closed.
  const DocumentScope context{company_id, "Maharashtra", "2024-04-01", "2025-03-31", false};
  const auto c = decoded<NewCreditNoteInput>(credit({line(widget, 1000, 10000)}));
  auto posted = create_credit_note_impl(conn, context, c);
  ASSERT_TRUE(posted.has_value()) << posted.error().debug();
  EXPECT_EQ(posted->voucher.header.voucher_number, "CRN/24-25/00001");
  EXPECT_EQ(posted->grand_total_paise.paise(), 11800);

  const auto d = decoded<NewDebitNoteInput>(debit({line(widget, 1000, 10000)}, {{"place_of_supply", "Goa"}}));
  auto debit_posted = create_debit_note_impl(conn, context, d);
  ASSERT_TRUE(debit_posted.has_value()) << debit_posted.error().debug();
  EXPECT_EQ(debit_posted->igst_paise.paise(), 1800);

  // A closed year in the context is refused by the engine, and nothing is written.
  const int64_t before = written_rows();
  // The same input that posted above is refused when just the closed flag changes, so the refusal
  // comes from the context and not from the note.
  auto refused = create_credit_note_impl(conn, {company_id, "Maharashtra", "2024-04-01", "2025-03-31", true}, c);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "Cannot post a voucher into a closed financial year");
  EXPECT_EQ(written_rows(), before);
  // Two notes were posted and nothing was queued: the follow-up steps belong to the layer around
  // the cores, so whoever calls a core directly gets none.
  EXPECT_TRUE(queue.calls.empty());
}

// ---- reads ----

TEST_F(Notes, ReadsAnswerOnlyForNotesOfTheAskedType) {
  // The earlier date goes to the note created first, and the draft keeps the default of
  // 2024-05-10, so the list must put the draft on top.
  const json c = create_credit(credit({line(widget, 1000, 100)}, {{"voucher_date", "2024-05-01"}}));
  const json c2 = create_credit(credit({line(widget, 1000, 200)}, {{"status", "DRAFT"}}));
  const json d = create_debit(debit({line(widget, 1000, 100)}));
  EXPECT_EQ(ok("get_note", {{"id", c["id"]}})["entries"], c["entries"]);
  EXPECT_EQ(ok("get_note", {{"id", d["id"]}})["voucher_type"], "DEBIT_NOTE");
  const std::string journal = add_voucher("JOURNAL", "JRN/1", "2024-05-10");
  // A journal that exists and an id that does not get the same answer, so the reply does not
  // reveal that a voucher of another type is there.
  for (const std::string& id : {journal, std::string("nope")})
    EXPECT_EQ(err("get_note", {{"id", id}}), "Voucher not found");

  // Every status, newest date first.
  const json credits = ok("list_notes", {{"voucherType", "CREDIT_NOTE"}});
  ASSERT_EQ(credits.size(), 2u);
  EXPECT_EQ(credits[0]["id"], c2["id"]);
  EXPECT_EQ(credits[0]["status"], "DRAFT");
  EXPECT_EQ(credits[1]["id"], c["id"]);
  EXPECT_EQ(credits[1]["total_paise"], 100);  // 1.18 owed as 1.00
  EXPECT_EQ(ok("list_notes", {{"voucherType", "DEBIT_NOTE"}}).size(), 1u);
  for (const char* type : {"SALES", "", "credit_note"})
    EXPECT_EQ(err("list_notes", {{"voucherType", type}}), "Voucher type must be CREDIT_NOTE or DEBIT_NOTE") << type;
}

TEST_F(Notes, ReadingANoteNeedsViewOfItsOwnType) {
  // Both notes are made before the login below, while the session still has the rights to post
  // them.
  const json c = create_credit(credit({line(widget, 1000, 100)}));
  const json d = create_debit(debit({line(widget, 1000, 100)}));
  // The new role lacks VIEW for credit notes. Debit notes stay readable, so get_note must find the
  // voucher's type before it knows which right to check.
  log_in_new_user("clerk", insert_role_lacking(app, "CREDIT_NOTE", "VIEW"));
  EXPECT_EQ(err("get_note", {{"id", c["id"]}}), "You do not have permission to VIEW CREDIT_NOTE.");
  EXPECT_EQ(err("list_notes", {{"voucherType", "CREDIT_NOTE"}}), "You do not have permission to VIEW CREDIT_NOTE.");
  EXPECT_EQ(ok("get_note", {{"id", d["id"]}})["id"], d["id"]);
  EXPECT_EQ(ok("list_notes", {{"voucherType", "DEBIT_NOTE"}}).size(), 1u);
}

// A create asks for POST when the input says POSTED and for CREATE when the status is absent,
// which is why both create commands appear twice. list_notes takes its module from the voucherType
// argument.
TEST(NoteGrants, WritesAndListsCheckTheirNoteModule) {
  // The ids are made up and the list is empty, but all required keys are there: the input decodes,
  // and a refusal for permission has to come before any lookup or builder check.
  const json in = {{"financial_year_id", "fy"}, {"voucher_date", "2024-05-10"}, {"customer_ledger_id", "c"},
                   {"place_of_supply", ""}, {"lines", json::array()}};
  json debit_in = in;
  debit_in.erase("customer_ledger_id");
  debit_in["supplier_ledger_id"] = "s";
  expect_permission_refusals(
      {
          {"create_credit_note", "CREDIT_NOTE", "POST", Scope::Company,
           company_args({{"input", with(in, {{"status", "POSTED"}})}})},
          {"create_credit_note", "CREDIT_NOTE", "CREATE", Scope::Company, company_args({{"input", in}})},
          {"update_credit_note", "CREDIT_NOTE", "EDIT", Scope::Company, company_args({{"id", "v"}, {"input", in}})},
          {"create_debit_note", "DEBIT_NOTE", "POST", Scope::Company,
           company_args({{"input", with(debit_in, {{"status", "POSTED"}})}})},
          {"create_debit_note", "DEBIT_NOTE", "CREATE", Scope::Company, company_args({{"input", debit_in}})},
          {"update_debit_note", "DEBIT_NOTE", "EDIT", Scope::Company, company_args({{"id", "v"}, {"input", debit_in}})},
          {"list_notes", "CREDIT_NOTE", "VIEW", Scope::Company, company_args({{"voucherType", "CREDIT_NOTE"}})},
          {"list_notes", "DEBIT_NOTE", "VIEW", Scope::Company, company_args({{"voucherType", "DEBIT_NOTE"}})},
      },
      company_with_file);
}

// ---- the input records ----

TEST_F(Notes, InputRecordTextsAndForms) {
  const std::string prefix = "invalid args `input` for command `create_credit_note`: ";
  // Gives back the error text of one create call, so that the checks below can compare the
  // complete message.
  auto refuse = [&](const json& in) { return err("create_credit_note", {{"input", in}}); };
  const json good = credit({line(widget, 1000, 100)});
  // Leaving `status` out gives a draft, but an explicit null is not the same as leaving it out and
  // is a type error.
  EXPECT_EQ(refuse(with(good, {{"status", nullptr}})), prefix + "invalid type: null, expected a string");
  EXPECT_EQ(refuse(with(good, {{"lines", nullptr}})), prefix + "invalid type: null, expected a sequence");
  EXPECT_EQ(refuse(with(good, {{"lines", {line(widget, 1, 1, {{"rate_is_inclusive", nullptr}})}}})),
            prefix + "invalid type: null, expected a boolean");
  EXPECT_EQ(refuse(with(good, {{"lines", {line(widget, 1, 1, {{"discount_paise", nullptr}})}}})),
            prefix + "invalid type: null, expected i64");
  // The 1.5 replaces the 1500 given to line(), since `extra` is merged last. A fraction is refused
  // rather than cut down to 1.
  EXPECT_EQ(refuse(with(good, {{"lines", {line(widget, 1500, 1, {{"quantity_scaled", 1.5}})}}})),
            prefix + "invalid type: floating point `1.5`, expected i64");
  EXPECT_EQ(refuse("x"), prefix + "invalid type: string \"x\", expected struct NewCreditNoteInput");
  EXPECT_EQ(refuse(with(good, {{"lines", {7}}})), prefix + "invalid type: integer `7`, expected struct NoteLineInput");

  // Missing fields in declaration order, after every type error.
  json bare = with(good, {{"customer_ledger_id", 5}});
  bare.erase("voucher_date");
  bare.erase("financial_year_id");
  // The wrong type is reported although a missing field comes earlier in the declaration, so
  // missing fields are looked for only after the keys that are present have been decoded.
  EXPECT_EQ(refuse(bare), prefix + "invalid type: integer `5`, expected a string");
  bare.erase("customer_ledger_id");
  EXPECT_EQ(refuse(bare), prefix + "missing field `financial_year_id`");
  bare["financial_year_id"] = year_id;
  EXPECT_EQ(refuse(bare), prefix + "missing field `voucher_date`");
  bare["voucher_date"] = "2024-05-10";
  EXPECT_EQ(refuse(bare), prefix + "missing field `customer_ledger_id`");
  bare.erase("lines");
  bare["customer_ledger_id"] = ravi;
  EXPECT_EQ(refuse(bare), prefix + "missing field `lines`");
  // This line lacks the rate as well as the item, yet the item is named, because it is declared
  // first.
  EXPECT_EQ(refuse(with(good, {{"lines", {{{"quantity_scaled", 1}}}}})), prefix + "missing field `item_id`");
  EXPECT_EQ(refuse(with(good, {{"lines", {{{"item_id", widget}}}}})), prefix + "missing field `quantity_scaled`");
  // A customer key in a debit note is no supplier.
  EXPECT_EQ(err("create_debit_note", {{"input", good}}),
            "invalid args `input` for command `create_debit_note`: missing field `supplier_ledger_id`");

  // The array forms: four texts first, `lines` last; a line needs three.
  json positional = json::array({year_id, "2024-05-10", ravi, "Maharashtra"});
  // Grows the array from four to eight elements: three nulls for the optional texts, then the
  // status. `lines` in the ninth place is missing throughout.
  for (int n = 4; n < 9; ++n) {
    // The 8 in the message is the zero-based position of the missing required element, not the
    // length of the array. Even the input with four elements reports 8, since the positions from 4
    // to 7 have defaults.
    EXPECT_EQ(refuse(positional), prefix + "invalid length 8, expected struct NewCreditNoteInput with 9 elements")
        << n;
    if (n < 8) positional.push_back(n == 7 ? json("POSTED") : json(nullptr));
  }
  // Here the customer, at position 2, is the first required element missing, so the number changes
  // to 2.
  EXPECT_EQ(refuse(json::array({year_id, "2024-05-10"})),
            prefix + "invalid length 2, expected struct NewCreditNoteInput with 9 elements");
  EXPECT_EQ(err("create_debit_note", {{"input", json::array()}}),
            "invalid args `input` for command `create_debit_note`: invalid length 0, expected struct "
            "NewDebitNoteInput with 9 elements");
  EXPECT_EQ(refuse(with(good, {{"lines", {json::array()}}})),
            prefix + "invalid length 0, expected struct NoteLineInput with 5 elements");
  // The outer json::array is needed: nlohmann::json reads a braced list whose elements are all
  // pairs starting with a string as an object, so plain braces would turn this line into a key
  // with the value 1000.
  EXPECT_EQ(refuse(with(good, {{"lines", json::array({json::array({widget, 1000})})}})),
            prefix + "invalid length 2, expected struct NoteLineInput with 5 elements");
  // Too many elements gives a different message from too few.
  EXPECT_EQ(refuse(with(good, {{"lines", {json::array({widget, 1000, 100, 0, false, 1})}}})),
            prefix + "invalid length 6, expected fewer elements in array");
  // `positional` left the loop with eight elements, so this adds the ninth. The line itself is
  // given by position: item, quantity, rate, discount, inclusive flag.
  positional.push_back(json::array({json::array({widget, 1000, 11800, 0, true})}));
  const json v = create_credit(positional);
  EXPECT_EQ(v["status"], "POSTED");
  // 118.00 and not 139.00 shows that the flag in the last position was read as inclusive.
  EXPECT_EQ(v["grand_total_paise"], 11800);
  EXPECT_TRUE(v["reference_number"].is_null());

  // Only the required keys: a draft, discount 0, exclusive; null optionals
  // and unknown keys change nothing; an empty list decodes and the builder
  // refuses it.
  json minimal = with(credit({with(line(widget, 1000, 100), {{"colour", "red"}})}),
                      {{"original_invoice_date", nullptr}, {"customer_name", "ignored"}});
  // credit() puts a status in, so it has to be taken out to leave the default to the decoder.
  minimal.erase("status");
  const json d = create_credit(minimal);
  EXPECT_EQ(d["status"], "DRAFT");
  // The null sent for original_invoice_date is stored as no date, just as if the key had been left
  // out.
  EXPECT_TRUE(d["reference_date"].is_null());
  EXPECT_EQ(d["inventory_lines"][0]["discount_paise"], 0);
  EXPECT_EQ(d["inventory_lines"][0]["rate_is_inclusive"], false);
  EXPECT_EQ(refuse(credit(json::array())), "Note must have at least one line");
}

}  // namespace
}  // namespace korva::testing
