// Kept balances: the kept rows equal a recomputation from the entries and
// movements after every kind of write, and the sums a report reads (whole
// months kept, the rest from the entries) equal a pass over every entry for
// any range.
#include "engine/kept_balances.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>

#include "db/migrate.h"
#include "core/date.h"
#include "db/migration.h"
#include "engine/billing.h"
#include "engine/voucher_change.h"
#include "engine_fixture.h"
#include "reports/bill_ageing.h"
#include "reports/data_integrity.h"
#include "reports/ledger_report.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// What a party's bills of one side and its settlements of the other side's
// bills come to as of ?1 (?2: 1 the receivables, 0 the payables), party ?3,
// from every row: what billed_on_sides reads from the kept sums.
constexpr std::string_view kBilledOnSideOfParty =
    "SELECT (SELECT COALESCE(SUM(b.amount_paise), 0) FROM bill_allocations b"
    " JOIN vouchers bv ON bv.id = b.source_voucher_id WHERE b.party_ledger_id = l.id AND bv.voucher_date <= ?1 AND ("
    "(b.reference_type = 'NEW_REF' AND bv.voucher_type = CASE WHEN ?2 THEN 'SALES' ELSE 'PURCHASE' END)"
    " OR (b.reference_type = 'AGAINST_REF' AND ?2 <> (CASE WHEN b.against_bill_id IS NULL"
    " THEN l.opening_balance_type = 'DEBIT' ELSE (SELECT tv.voucher_type = 'SALES' FROM bill_allocations t"
    " JOIN vouchers tv ON tv.id = t.source_voucher_id WHERE t.id = b.against_bill_id) END))))"
    " FROM ledgers l WHERE l.id = ?3";

constexpr std::string_view kKeptSums = KORVA_KEPT_LEDGER_SUMS("") " ORDER BY ledger_id";
constexpr std::string_view kKeptSumsWithoutOpening =
    KORVA_KEPT_LEDGER_SUMS(" AND voucher_type <> 'OPENING'") " ORDER BY ledger_id";
// The reading of every type, which takes the days' entries ledger by ledger.
constexpr std::string_view kKeptSumsPerLedger = KORVA_KEPT_LEDGER_SUMS_EVERY_TYPE " ORDER BY ledger_id";
// The pass over every entry the kept sums stand in for.
constexpr std::string_view kEntrySums =
    "SELECT e.ledger_id, SUM(e.debit_paise), SUM(e.credit_paise) FROM vouchers v JOIN voucher_entries e"
    " ON e.voucher_id = v.id WHERE v.status = 'POSTED' AND v.voucher_date BETWEEN ?1 AND ?2 ?3"
    " GROUP BY e.ledger_id ORDER BY e.ledger_id";

class KeptBalances : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ledgers = {cash, sales, ledger_id("Purchase"), add_ledger("Ravi")};
    items = {pen, add_item("Ink", 5000)};
    godowns = {main_godown, add_godown("Back Room")};
  }

  // Entries and movements whose copy of their voucher's status or date is
  // not the voucher's, read by a join here rather than by the engine's query.
  int64_t lines_out_of_step() {
    return count(
        "SELECT (SELECT COUNT(*) FROM voucher_entries e LEFT JOIN vouchers v ON v.id = e.voucher_id"
        " WHERE e.voucher_status IS NOT v.status OR e.voucher_date IS NOT v.voucher_date)"
        " + (SELECT COUNT(*) FROM inventory_movements m LEFT JOIN vouchers v ON v.id = m.voucher_id"
        " WHERE m.voucher_status IS NOT v.status)");
  }

  int64_t differences() {
    auto n = count_kept_balance_differences(conn);
    EXPECT_TRUE(n.has_value()) << n.error().debug();
    return n.value_or(-1);
  }

  // A sale of 1,000.00 billed to the party as S1 in May 2024 (due in 30
  // days), a quarter of it settled in February 2025: a bill of one year
  // settled in the next.
  void sell_in_2024_and_settle_a_quarter_in_2025(const std::string& party) {
    const Voucher sold = post(journal(100000, "SALES"));
    VoucherDraft next_year = journal(25000);
    next_year.voucher_date = "2025-02-03";
    const Voucher paid = post(next_year);
    const std::string s1 = *insert_new_ref_bill(conn, company_id, party, sold.header.id, "S1", "2024-05-10", 30,
                                                Money(100000));
    const AllocationInput in_february[] = {{s1, Money(25000), "ON_ACCOUNT"}};
    ASSERT_TRUE(
        apply_bill_allocations(conn, company_id, party, paid.header.id, "2025-02-03", Money(25000), in_february));
  }

  using Sums = std::vector<std::tuple<std::string, int64_t, int64_t>>;
  Sums read_sums(std::string_view sql, std::span<const db::Value> params) {
    auto rows = conn.query_all(sql, params, [](const db::Row& r) -> Result<std::tuple<std::string, int64_t, int64_t>> {
      return std::tuple{TRY(r.text(0)), TRY(r.i64(1)), TRY(r.i64(2))};
    });
    EXPECT_TRUE(rows.has_value()) << rows.error().debug();
    return rows.value_or(Sums{});
  }

  Sums kept_sums(const std::optional<std::string>& from, const std::optional<std::string>& to, bool with_opening) {
    const auto params = kept_span_params(kept_span(from, to));
    return read_sums(with_opening ? kKeptSums : kKeptSumsWithoutOpening, params);
  }

  Sums kept_sums_per_ledger(const std::optional<std::string>& from, const std::optional<std::string>& to) {
    return read_sums(kKeptSumsPerLedger, kept_span_params(kept_span(from, to)));
  }

  // The sums as the reports gather them, in the order of the other readings.
  Sums gathered_sums(const std::optional<std::string>& from, const std::optional<std::string>& to, bool with_opening) {
    auto sums = kept_ledger_sums(conn, kept_span(from, to),
                                 with_opening ? KeptVouchers::kEvery : KeptVouchers::kExceptOpening, "too large");
    EXPECT_TRUE(sums.has_value()) << sums.error().debug();
    Sums out;
    for (const auto& [ledger, s] : sums.value_or(KeptLedgerSums{}))
      out.emplace_back(ledger, s.debit_paise.paise(), s.credit_paise.paise());
    std::sort(out.begin(), out.end());
    return out;
  }

  Sums entry_sums(const std::optional<std::string>& from, const std::optional<std::string>& to, bool with_opening) {
    std::string sql(kEntrySums);
    sql.replace(sql.find("?3"), 2, with_opening ? "" : "AND v.voucher_type <> 'OPENING'");
    const db::Value params[] = {from.value_or(""), to.value_or("~")};
    return read_sums(sql, params);
  }

  std::string random_date(std::mt19937& rng) {
    const auto start = *Date::parse("2024-04-01");
    return start.plus_days(std::uniform_int_distribution<int>(0, 364)(rng))->to_string();
  }

  VoucherDraft random_draft(std::mt19937& rng) {
    static const char* kTypes[] = {"JOURNAL", "SALES", "PURCHASE", "OPENING", "STOCK_JOURNAL"};
    static const char* kMovements[] = {"PURCHASE_IN", "SALE_OUT", "SALES_RETURN_IN", "ADJUSTMENT_OUT",
                                       "TRANSFER_IN"};
    auto pick = [&](const auto& list) { return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng)]; };
    VoucherDraft d;
    d.financial_year_id = year_id;
    d.voucher_type =
        codec::enum_from_name<VoucherType>(pick(std::vector<std::string>(std::begin(kTypes), std::end(kTypes)))).value();
    d.voucher_date = random_date(rng);
    const int lines = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int i = 0; i < lines; ++i) {
      const int64_t paise = std::uniform_int_distribution<int64_t>(1, 5'000'000)(rng);
      d.entries.push_back({pick(ledgers), Money(paise), Money(0), std::nullopt, std::nullopt});
      d.entries.push_back({pick(ledgers), Money(0), Money(paise), std::nullopt, std::nullopt});
    }
    const int moves = std::uniform_int_distribution<int>(0, 3)(rng);
    for (int i = 0; i < moves; ++i)
      d.movements.push_back({pick(items), pick(std::vector<std::string>(std::begin(kMovements), std::end(kMovements))),
                             Quantity(std::uniform_int_distribution<int64_t>(1, 9000)(rng)), std::nullopt,
                             pick(godowns), std::nullopt});
    return d;
  }

  // Each open bill as "id=open" and each party side's sum as "party/sale=sum",
  // sorted: from the kept rows, and from every bill and settlement.
  using OpenBills = std::pair<std::vector<std::string>, std::map<std::string, int64_t>>;
  OpenBills kept_open_bills(const std::string& as_of) {
    OpenBills kept;
    auto rows = conn.query_all(kKeptOpenPartyBillsAsOf, {as_of}, [](const db::Row& r) -> Result<std::string> {
      return TRY(r.text("bill_id")) + "=" +
             std::to_string(TRY(r.i64("original_amount_paise")) - TRY(r.i64("settled_paise")));
    });
    EXPECT_TRUE(rows.has_value()) << rows.error().debug();
    kept.first = rows.value_or(std::vector<std::string>{});
    std::ranges::sort(kept.first);
    auto sums = conn.query_all(kKeptPartyOpenAsOf, {as_of}, [](const db::Row& r) -> Result<std::pair<std::string, int64_t>> {
      return std::pair{TRY(r.text(0)) + "/" + std::to_string(TRY(r.i64(1))), TRY(r.i64(2))};
    });
    EXPECT_TRUE(sums.has_value()) << sums.error().debug();
    for (const auto& [key, paise] : sums.value_or(std::vector<std::pair<std::string, int64_t>>{})) kept.second[key] += paise;
    std::erase_if(kept.second, [](const auto& sum) { return sum.second == 0; });
    return kept;
  }
  OpenBills open_bills(const std::string& as_of) {
    OpenBills all;
    for (const char* type : {"SALES", "PURCHASE"}) {
      auto rows = conn.query_all(kOpenBillsAsOf, {type, as_of}, [&](const db::Row& r) -> Result<std::string> {
        const int64_t open = TRY(r.i64("original_amount_paise")) - TRY(r.i64("settled_paise"));
        all.second[TRY(r.text("party_ledger_id")) + "/" + (std::string_view(type) == "SALES" ? "1" : "0")] += open;
        return TRY(r.text("bill_id")) + "=" + std::to_string(open);
      });
      EXPECT_TRUE(rows.has_value()) << rows.error().debug();
      for (std::string& row : rows.value_or(std::vector<std::string>{})) all.first.push_back(std::move(row));
    }
    std::ranges::sort(all.first);
    return all;
  }

  // Each due date's open amount and number of open bills of one side as of
  // a date, as "due=open#count": from the kept sums of today less what
  // changed after the date, and from every bill and settlement.
  std::vector<std::string> kept_due_sums(int64_t sale, const std::string& as_of) {
    return texts("SELECT due_date || '=' || SUM(open) || '#' || SUM(n) FROM (SELECT due_date, open_paise AS open,"
                 " bill_count AS n FROM kept_open_due WHERE sale = ?1 UNION ALL " +
                     std::string(kKeptDueChangesAfterOfSide) +
                     ") GROUP BY due_date HAVING SUM(open) <> 0 OR SUM(n) <> 0 ORDER BY due_date",
                 {db::Value(sale), db::Value(as_of)});
  }
  std::vector<std::string> due_sums(int64_t sale, const std::string& as_of) {
    return texts("SELECT COALESCE(due_date, '') || '=' || SUM(original_amount_paise - settled_paise) || '#' || COUNT(*)"
                 " FROM (" + std::string(kOpenBillsAsOf) + ") GROUP BY COALESCE(due_date, '') ORDER BY 1",
                 {db::Value(sale ? "SALES" : "PURCHASE"), db::Value(as_of)});
  }

  // Per ledger, its posted debits and credits, its bills and settlements by
  // kind (NS, NP, AS, AN, the rest) and its open amount and number of open
  // bills on each side as of a date, ledgers with nothing left out: from
  // kept_party_sums, and from the three kept readings it stands in for.
  using PartyFigures = std::map<std::string, std::array<int64_t, 11>>;
  static void drop_nothing(PartyFigures& figures) {
    std::erase_if(figures, [](const auto& f) { return std::ranges::all_of(f.second, [](int64_t v) { return v == 0; }); });
  }
  PartyFigures kept_party_sums(const std::string& as_of) {
    using Row = std::pair<std::string, std::vector<int64_t>>;
    auto rows = conn.query_all(kKeptPartySumsAsOf, {as_of}, [](const db::Row& r) -> Result<Row> {
      Row row{TRY(r.text(0)), {}};
      for (int i = 1; i < 13; ++i) row.second.push_back(TRY(r.i64(i)));
      return row;
    });
    EXPECT_TRUE(rows.has_value()) << rows.error().debug();
    PartyFigures figures;
    for (const auto& [party, row] : rows.value_or(std::vector<Row>{})) {
      auto& f = figures[party];
      f[0] += row[0];
      f[1] += row[1];
      for (size_t k = 2; k < 11; ++k) f[k] += row[k + 1];  // the number of entries left out
    }
    drop_nothing(figures);
    return figures;
  }
  PartyFigures party_sums_apart(const std::string& as_of) {
    PartyFigures figures;
    auto posted = kept_ledger_sums(conn, kept_span(std::nullopt, as_of), KeptVouchers::kEvery, "too large");
    EXPECT_TRUE(posted.has_value()) << posted.error().debug();
    for (const auto& [ledger, sums] : posted.value_or(KeptLedgerSums{})) {
      figures[ledger][0] += sums.debit_paise.paise();
      figures[ledger][1] += sums.credit_paise.paise();
    }
    using Figure = std::tuple<std::string, std::string, int64_t, int64_t>;
    auto billed = conn.query_all(kKeptPartyBilledAsOf, {as_of}, [](const db::Row& r) -> Result<Figure> {
      return Figure{TRY(r.text(0)), TRY(r.text(1)), TRY(r.i64(2)), 0};
    });
    EXPECT_TRUE(billed.has_value()) << billed.error().debug();
    const std::vector<std::string> kinds{"NS", "NP", "AS", "AN"};
    for (const auto& [party, kind, amount, unused] : billed.value_or(std::vector<Figure>{}))
      figures[party][2 + (std::ranges::find(kinds, kind) - kinds.begin())] += amount;
    auto open = conn.query_all(kKeptPartyOpenAsOf, {as_of}, [](const db::Row& r) -> Result<Figure> {
      return Figure{TRY(r.text(0)), TRY(r.i64(1)) != 0 ? "sale" : "purchase", TRY(r.i64(2)), TRY(r.i64(3))};
    });
    EXPECT_TRUE(open.has_value()) << open.error().debug();
    for (const auto& [party, side, amount, bills] : open.value_or(std::vector<Figure>{})) {
      const size_t at = side == "sale" ? 7 : 9;
      figures[party][at] += amount;
      figures[party][at + 1] += bills;
    }
    drop_nothing(figures);
    return figures;
  }

  // Back to a file from before the parties' kept sums: their triggers and
  // table gone. The caller takes their migration (89) off the record with
  // the others it goes back before (a connection opened in between would
  // run it at once), so that running the migrations again makes them after
  // the tables they add up.
  void drop_party_sums() {
    for (const std::string& name :
         texts("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'party_sums_%'"))
      exec("DROP TRIGGER " + name);
    exec("DROP TABLE kept_party_sums");
  }

  std::vector<std::string> texts(std::string_view sql, const std::vector<db::Value>& params = {}) {
    auto rows = conn.query_all(sql, std::span<const db::Value>(params), [](const db::Row& r) { return r.text(0); });
    EXPECT_TRUE(rows.has_value()) << rows.error().debug();
    return rows.value_or(std::vector<std::string>{});
  }

  // A table of totals kept by triggers on the rows it sums: a listing of its
  // rows as texts, and statements that put one total wrong and add one with
  // no row under it.
  struct Totals {
    std::string table;
    int version;
    std::string listing;
    std::string spoil;
  };

  // Back to a file before the totals' migration (and so before the kept
  // rows were written in one step), the migrations fill them as they were; a
  // wrong total and a stray one are counted and rebuilt.
  void expect_totals_refilled_and_rebuilt(const Totals& t) {
    const auto before = texts(t.listing);
    drop_party_sums();
    exec("DROP TABLE " + t.table);
    exec("DELETE FROM schema_migrations WHERE version IN (?1, 61, 89)", {int64_t{t.version}});
    ASSERT_TRUE(db::run_migrations(conn, db::company_migrations()));
    EXPECT_EQ(texts(t.listing), before);
    EXPECT_EQ(differences(), 0);
    ASSERT_TRUE(conn.exec_script(t.spoil));
    EXPECT_EQ(differences(), 3);
    ASSERT_TRUE(rebuild_kept_balances(conn));
    EXPECT_EQ(texts(t.listing), before);
    EXPECT_EQ(differences(), 0);
  }

  std::vector<std::string> ledgers, items, godowns;
};

TEST_F(KeptBalances, StayEqualToTheEntriesThroughRandomPostsEditsCancelsAndDeletes) {
  std::mt19937 rng(63);
  std::vector<std::string> posted, cancelled, bills;
  const std::string& party = ledgers[3];
  // A sale or purchase opens a bill of the party; a journal settles part of
  // one, or settles it twice over when a writer outside the engine does.
  auto write_bills = [&](const VoucherDraft& d, const std::string& voucher_id) {
    const int64_t paise = std::uniform_int_distribution<int64_t>(1, 900'000)(rng);
    if (d.voucher_type == VoucherType::Sales || d.voucher_type == VoucherType::Purchase) {
      auto bill = insert_new_ref_bill(conn, company_id, party, voucher_id, "B" + std::to_string(bills.size()),
                                      d.voucher_date, std::uniform_int_distribution<int64_t>(0, 60)(rng),
                                      Money(paise));
      ASSERT_TRUE(bill.has_value()) << bill.error().debug();
      bills.push_back(*bill);
    } else if (d.voucher_type == VoucherType::Journal && !bills.empty()) {
      const std::string& bill = bills[std::uniform_int_distribution<size_t>(0, bills.size() - 1)(rng)];
      const auto outstanding = bill_outstanding_paise(conn, bill);
      if (!outstanding) return;  // its voucher was changed since
      const int64_t open = outstanding->paise();
      if (open <= 0) {
        // Beyond the bill, or against the party's opening bill.
        exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference,"
             " source_voucher_id, against_bill_id, amount_paise, created_at)"
             " VALUES (?1, ?2, ?3, 'AGAINST_REF', 'over', ?4, ?5, ?6, '')",
             {new_uuid_v4(), company_id, party, voucher_id, paise % 2 ? db::Value(bill) : db::Value(), paise});
        return;
      }
      const AllocationInput against[] = {{bill, Money(std::min(open, paise)), "ON_ACCOUNT"}};
      ASSERT_TRUE(apply_bill_allocations(conn, company_id, party, voucher_id, d.voucher_date,
                                         Money(std::min(open, paise)), against));
    }
  };
  // What other vouchers settled of the voucher's bills goes first, as the
  // bills cannot be removed under them.
  auto free_bills_of = [&](const std::string& id) {
    exec("DELETE FROM bill_allocations WHERE source_voucher_id <> ?1"
         " AND against_bill_id IN (SELECT id FROM bill_allocations WHERE source_voucher_id = ?1)",
         {id});
  };
  // A ledger of more entries than the ledger report reads one by one, so its
  // balance is brought forward from the kept rows: its vouchers written as
  // rows over the year, each line counted by the triggers.
  const std::string busy = add_ledger("Busy");
  exec("INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, source,"
       " status, created_at, updated_at) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
       " WHERE i < 2100) SELECT 'busy' || i, ?1, ?2, 'JOURNAL', 'BUSY/' || i,"
       " date('2024-04-01', '+' || (i * 7919 % 365) || ' days'), 'MANUAL', 'POSTED', 't', 't' FROM n",
       {company_id, year_id});
  exec("INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise, line_order,"
       " voucher_status, voucher_date) SELECT v.id || '/' || k, v.id, CASE k WHEN 0 THEN ?1 ELSE ?2 END,"
       " CASE k WHEN 0 THEN v.rowid * 37 % 1000 ELSE 0 END, CASE k WHEN 0 THEN 0 ELSE v.rowid * 37 % 1000 END, k,"
       " v.status, v.voucher_date FROM vouchers v, (SELECT 0 AS k UNION ALL SELECT 1) WHERE v.id LIKE 'busy%'",
       {busy, cash});
  for (int step = 0; step < 160; ++step) {
    // The opening's side decides which side its settlements count for.
    if (step == 80) exec("UPDATE ledgers SET opening_balance_type = 'CREDIT' WHERE id = ?1", {party});
    const int action = std::uniform_int_distribution<int>(0, 11)(rng);
    if (action == 10 && !cancelled.empty()) {
      // Back to POSTED, as a writer outside the engine might.
      exec("UPDATE vouchers SET status = 'POSTED' WHERE id = ?1", {cancelled.back()});
      posted.push_back(cancelled.back());
      cancelled.pop_back();
    } else if (action == 11 && !posted.empty()) {
      // A posted voucher's date moved without its lines being written again.
      exec("UPDATE vouchers SET voucher_date = ?1 WHERE id = ?2", {random_date(rng), posted.front()});
    } else if (action <= 4 || action >= 10 || posted.empty()) {
      VoucherDraft d = random_draft(rng);
      if (action == 4) d.status = VoucherStatus::Draft;
      auto v = create_voucher(conn, scope(true), d);
      ASSERT_TRUE(v.has_value()) << v.error().debug();
      if (d.status == VoucherStatus::Posted) {
        posted.push_back(v->header.id);
        write_bills(d, v->header.id);
      }
    } else {
      const size_t at = std::uniform_int_distribution<size_t>(0, posted.size() - 1)(rng);
      const std::string id = posted[at];
      free_bills_of(id);
      if (action <= 6) {
        VoucherDraft d = random_draft(rng);
        const std::string stored_type = *text("SELECT voucher_type FROM vouchers WHERE id = ?1", {id});
        d.voucher_type = codec::enum_from_name<VoucherType>(stored_type).value();
        auto v = update_posted_voucher(conn, scope(true), id, d, {});
        ASSERT_TRUE(v.has_value()) << v.error().debug();
      } else {
        if (action <= 8) {
          ASSERT_TRUE(cancel_voucher_tx(conn, company_id, id));
          cancelled.push_back(id);
        } else {
          exec("DELETE FROM bill_allocations WHERE source_voucher_id = ?1", {id});
          exec("DELETE FROM vouchers WHERE id = ?1", {id});  // as reopening a year removes its carry
        }
        posted.erase(posted.begin() + static_cast<std::ptrdiff_t>(at));
      }
    }
    ASSERT_EQ(differences(), 0) << "after step " << step;
    ASSERT_EQ(lines_out_of_step(), 0) << "after step " << step;

    // Any range, whole months or not, open or not, agrees with the entries.
    std::optional<std::string> from, to;
    if (rng() % 4) from = random_date(rng);
    if (rng() % 4) to = random_date(rng);
    const bool with_opening = rng() % 2;
    EXPECT_EQ(kept_sums(from, to, with_opening), entry_sums(from, to, with_opening))
        << "step " << step << " " << from.value_or("-") << ".." << to.value_or("-");
    EXPECT_EQ(kept_sums_per_ledger(from, to), entry_sums(from, to, true))
        << "step " << step << " " << from.value_or("-") << ".." << to.value_or("-");
    for (bool with_opening : {true, false})
      EXPECT_EQ(gathered_sums(from, to, with_opening), entry_sums(from, to, with_opening))
          << "step " << step << " " << from.value_or("-") << ".." << to.value_or("-");

    // A ledger's balance brought forward to any from-date (a real date, or
    // text that only compares as one) is its opening and every posted entry
    // dated before it.
    const std::string& drawn = ledgers[std::uniform_int_distribution<size_t>(0, ledgers.size() - 1)(rng)];
    const std::string ledger = step % 2 ? busy : drawn;
    const std::string from_date = rng() % 5 ? random_date(rng) : random_date(rng).substr(0, 7);
    auto statement = ledger_statement(conn, company_id, ledger, from_date, "2025-12-31");
    ASSERT_TRUE(statement.has_value()) << statement.error().debug();
    EXPECT_EQ(statement->opening_balance_paise.paise(),
              count("SELECT CASE WHEN l.opening_balance_type = 'DEBIT' THEN l.opening_balance_paise"
                    " ELSE -l.opening_balance_paise END + COALESCE((SELECT SUM(e.debit_paise - e.credit_paise)"
                    " FROM voucher_entries e JOIN vouchers v ON v.id = e.voucher_id WHERE e.ledger_id = l.id"
                    " AND v.status = 'POSTED' AND v.voucher_date < ?2), 0) FROM ledgers l WHERE l.id = ?1",
                    {ledger, from_date}))
        << "step " << step << " from " << from_date;

    // The open bills as of any date, and their sums per party and side, are
    // what a pass over every bill and settlement gives.
    const std::string as_of = random_date(rng);
    EXPECT_EQ(kept_open_bills(as_of), open_bills(as_of)) << "step " << step << " as of " << as_of;
    for (const int64_t sale : {1, 0})
      EXPECT_EQ(kept_due_sums(sale, as_of), due_sums(sale, as_of)) << "step " << step << " as of " << as_of;
    auto billed = billed_on_sides(conn, as_of);
    ASSERT_TRUE(billed.has_value()) << billed.error().debug();
    const auto kept = billed->find(party);
    for (const bool receivable : {true, false}) {
      const int64_t paise = kept == billed->end() ? 0
                            : (receivable ? kept->second.receivable_paise : kept->second.payable_paise).paise();
      EXPECT_EQ(paise, count(kBilledOnSideOfParty, {as_of, int64_t{receivable}, party}))
          << "step " << step << " as of " << as_of << (receivable ? " receivable" : " payable");
    }
    // The parties' kept sums read as of the date are what the ledgers',
    // bills' and open bills' kept sums give apart.
    const PartyFigures party_sums = kept_party_sums(as_of);
    EXPECT_FALSE(party_sums.empty());
    EXPECT_EQ(party_sums, party_sums_apart(as_of)) << "step " << step << " as of " << as_of;
  }
  EXPECT_GT(count("SELECT COUNT(*) FROM kept_open_bills WHERE amount_paise > settled_paise"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM kept_open_bills WHERE amount_paise <= settled_paise"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM kept_ledger_months"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM kept_stock_months"), 0);
}

TEST_F(KeptBalances, RangesAtMonthEdgesAndOddBoundsAgreeWithTheEntries) {
  std::mt19937 rng(7);
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(create_voucher(conn, scope(true), random_draft(rng)));
  using Range = std::pair<std::optional<std::string>, std::optional<std::string>>;
  const Range ranges[] = {
      {std::nullopt, std::nullopt},   {"2024-04-01", "2025-03-31"}, {"2024-04-02", "2025-03-30"},
      {"2024-05-01", "2024-05-31"},   {"2024-05-02", "2024-05-30"}, {"2024-05-31", "2024-06-01"},
      {"2024-06-01", "2024-06-01"},   {"2024-07-15", "2024-06-15"}, {std::nullopt, "2024-09-30"},
      {std::nullopt, "2024-09-29"},   {"2024-10-01", std::nullopt}, {"2024-10-02", std::nullopt},
      {std::nullopt, ""},             {"", "2024-12-31"},           {"2024-4-1", "2025-03-31"},
      {"2024-02-29", "2024-03-01"},   {"2024-04-31", "2024-12-31"}, {"2024-05-10", "2024-05-10"},
      // Whole calendar years read from the year rows, the months around them from the month rows.
      {"2023-01-01", "2026-12-31"},   {"2023-02-01", "2026-11-30"}, {"2024-01-01", std::nullopt},
      {std::nullopt, "2024-12-31"},   {"2024-03-15", "2025-02-10"}, {"2023-12-31", "2025-01-01"},
      // A run of months that ends or starts a year read as the year less the other months.
      {"2024-02-01", "2024-12-31"},   {"2025-01-01", "2025-10-31"}, {"2024-03-01", "2025-11-30"},
      {"2024-06-15", "2025-09-10"},   {"2024-05-01", std::nullopt},
      // As of a date: the totals less what lies after it.
      {std::nullopt, "2024-11-17"},   {std::nullopt, "2025-03-31"}, {std::nullopt, "2023-06-30"},
  };
  // Entries on each bound inside the year and on the day after it, where a
  // day read one too many or too few shows.
  for (const auto& [from, to] : ranges)
    for (const auto& bound : {from, to}) {
      const auto day = bound ? Date::parse(*bound) : std::nullopt;
      if (!day || day->to_string() != *bound) continue;
      for (const auto& on : {*day, *day->plus_days(1)}) {
        VoucherDraft d = random_draft(rng);
        d.voucher_date = on.to_string();
        if (d.voucher_date < "2024-04-01" || d.voucher_date > "2025-03-31") continue;
        auto v = create_voucher(conn, scope(true), d);
        ASSERT_TRUE(v.has_value()) << v.error().debug();
      }
    }
  for (const auto& [from, to] : ranges) {
    for (bool with_opening : {true, false}) {
      EXPECT_EQ(kept_sums(from, to, with_opening), entry_sums(from, to, with_opening))
          << from.value_or("-") << ".." << to.value_or("-");
      EXPECT_EQ(gathered_sums(from, to, with_opening), entry_sums(from, to, with_opening))
          << from.value_or("-") << ".." << to.value_or("-");
    }
    EXPECT_EQ(kept_sums_per_ledger(from, to), entry_sums(from, to, true))
        << from.value_or("-") << ".." << to.value_or("-");
  }
}

// A balance as of a date inside a month, and a period that starts and ends
// inside one, as the screens ask for them: the days after the date, a
// cancelled voucher and the OPENING vouchers (for the period) stay out, a
// voucher moved to an earlier day counts there.
TEST_F(KeptBalances, ReportsOfDaysInsideAMonthCountOnlyTheirDays) {
  const auto on = [&](int64_t paise, const std::string& date, const std::string& type = "JOURNAL") {
    VoucherDraft d = journal(paise, type);
    d.voucher_date = date;
    return post(d);
  };
  on(150000, "2024-05-10");
  on(20000, "2024-05-17");
  on(3000, "2024-05-18");
  on(40000, "2024-05-12", "OPENING");
  const Voucher cancelled = on(900, "2024-05-15");
  ASSERT_TRUE(cancel_voucher_tx(conn, company_id, cancelled.header.id));
  const Voucher moved = on(500, "2024-05-20");
  exec("UPDATE vouchers SET voucher_date = '2024-05-16' WHERE id = ?1", {moved.header.id});

  const json tb = ok("get_trial_balance", {{"asOfDate", "2024-05-17"}});
  using DebitCredit = std::pair<int64_t, int64_t>;
  std::map<std::string, DebitCredit> rows;
  for (const json& r : tb["rows"]) rows[r["ledger_id"]] = {r["debit_paise"], r["credit_paise"]};
  EXPECT_EQ(rows[cash], DebitCredit(210500, 0));
  EXPECT_EQ(rows[sales], DebitCredit(0, 210500));
  EXPECT_EQ(tb["total_debit_paise"], tb["total_credit_paise"]);

  const json pl = ok("get_profit_and_loss", {{"fromDate", "2024-05-11"}, {"toDate", "2024-05-17"}});
  EXPECT_EQ(pl["income_paise"], 20500);
}

TEST_F(KeptBalances, TheScanReportsADifferenceAndRebuildsThem) {
  post(journal());
  post(stock("PURCHASE_IN", 4000));
  EXPECT_EQ(differences(), 0);
  // Two month rows off (each missing and extra), so their years no longer
  // sum them; the stock month gone, so its total sums nothing.
  exec("UPDATE kept_ledger_months SET debit_paise = debit_paise + 1");
  exec("DELETE FROM kept_stock_months");
  auto issues = scan_data_integrity(conn, false);
  ASSERT_TRUE(issues.has_value()) << issues.error().debug();
  ASSERT_EQ(issues->size(), 1u);
  EXPECT_EQ((*issues)[0].issue, "Kept balances differed from the entries in 10 rows");
  EXPECT_EQ((*issues)[0].severity, "MEDIUM");
  EXPECT_EQ(differences(), 0);
  issues = scan_data_integrity(conn, false);
  ASSERT_TRUE(issues.has_value());
  EXPECT_TRUE(issues->empty());
}

// A writer whose foreign keys are checked at its commit may put a voucher's
// lines in before the voucher: they count from the moment the POSTED voucher
// comes, each in its month, year and total, beside rows already kept.
TEST_F(KeptBalances, LinesWrittenBeforeTheirVoucherCountWhenItComes) {
  post(journal());
  post(stock("PURCHASE_IN", 4000));
  const int64_t before = count("SELECT SUM(entry_count) FROM kept_ledger_totals");
  const std::string id = "'" + new_uuid_v4() + "'";
  ASSERT_TRUE(conn.exec_script(
      "BEGIN; PRAGMA defer_foreign_keys = ON;"
      " INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise, line_order, voucher_status,"
      " voucher_date) VALUES ('e1', " + id + ", '" + ledgers[0] + "', 700, 0, 0, 'POSTED', '2024-05-10'),"
      " ('e2', " + id + ", '" + ledgers[1] + "', 0, 700, 1, 'POSTED', '2024-05-10');"
      " INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date,"
      " created_at, godown_id, voucher_status) VALUES ('m1', " + id + ", '" + items[0] +
      "', 'PURCHASE_IN', 2500, '2024-05-10', 't', '" + godowns[0] + "', 'POSTED');"
      " INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, source,"
      " status, created_at, updated_at) VALUES (" + id + ", '" + company_id + "', '" + year_id +
      "', 'JOURNAL', 'RAW/1', '2024-05-10', 'MANUAL', 'POSTED', 't', 't'); COMMIT;"));
  EXPECT_EQ(count("SELECT SUM(entry_count) FROM kept_ledger_totals"), before + 2);
  // The lines' copies of a voucher that was not there yet stay empty until a
  // rebuild; every kept row equals its recomputation.
  EXPECT_EQ(lines_out_of_step(), 3);
  EXPECT_EQ(differences(), 3);
}

TEST_F(KeptBalances, TheCompanyMigrationFillsThemForBooksWrittenBefore) {
  post(journal(250000, "SALES"));
  post(stock("PURCHASE_IN", 4000));
  post(stock("SALE_OUT", 1000));
  const int64_t ledger_rows = count("SELECT COUNT(*) FROM kept_ledger_months");
  const int64_t stock_rows = count("SELECT COUNT(*) FROM kept_stock_months");
  const int64_t year_rows = count("SELECT COUNT(*) FROM kept_ledger_years");
  EXPECT_GT(year_rows, 0);
  // Back to a file of version 45: no kept tables, no triggers.
  auto triggers = conn.query_all("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'kept%'", {},
                                  [](const db::Row& r) { return r.text(0); });
  ASSERT_TRUE(triggers.has_value());
  EXPECT_EQ(triggers->size(), 9u);
  drop_party_sums();
  for (const std::string& name : *triggers) exec("DROP TRIGGER " + name);
  exec("DROP TABLE kept_ledger_months");
  exec("DROP TABLE kept_ledger_years");
  exec("DROP TABLE kept_stock_months");
  exec("DELETE FROM schema_migrations WHERE version IN (46, 61, 89)");
  ASSERT_TRUE(db::run_migrations(conn, db::company_migrations()));
  EXPECT_EQ(count("SELECT COUNT(*) FROM kept_ledger_months"), ledger_rows);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kept_stock_months"), stock_rows);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kept_ledger_years"), year_rows);
  EXPECT_EQ(differences(), 0);
}

TEST_F(KeptBalances, StockTotalsAreFilledForBooksWrittenBeforeAndRebuiltWhenTheyDiffer) {
  post(stock("PURCHASE_IN", 4000));
  post(stock("SALE_OUT", 1000));
  VoucherDraft later = stock("SALE_OUT", 500);
  later.voucher_date = "2024-09-02";
  post(later);
  // What the totals must hold: every month of an item, godown and type summed.
  const Totals totals{
      "kept_stock_totals",
      55,
      "SELECT item_id || '/' || godown_id || '/' || movement_type || '=' || quantity_milli || '#' || movement_count"
      " FROM kept_stock_totals ORDER BY 1",
      "UPDATE kept_stock_totals SET quantity_milli = quantity_milli + 1 WHERE movement_type = 'SALE_OUT';"
      "INSERT INTO kept_stock_totals VALUES ('gone', '', 'SALE_OUT', 1, 1);"};
  const auto rows = texts(totals.listing);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[1].starts_with(pen + "/") && rows[1].ends_with("/SALE_OUT=1500#2")) << rows[1];
  expect_totals_refilled_and_rebuilt(totals);
}

TEST_F(KeptBalances, LedgerTotalsAreFilledForBooksWrittenBeforeAndRebuiltWhenTheyDiffer) {
  post(journal(250000, "SALES"));
  VoucherDraft later = journal(40000);
  later.voucher_date = "2025-02-02";
  post(later);
  post(journal(10000, "OPENING"));
  // What the totals must hold: every year of a ledger and type summed.
  const Totals totals{
      "kept_ledger_totals",
      56,
      "SELECT ledger_id || '/' || voucher_type || '=' || debit_paise || '-' || credit_paise || '#' || entry_count"
      " FROM kept_ledger_totals ORDER BY 1",
      "UPDATE kept_ledger_totals SET credit_paise = credit_paise + 1 WHERE voucher_type = 'SALES' AND ledger_id = '"
          + cash + "';"
      "INSERT INTO kept_ledger_totals VALUES ('gone', 'JOURNAL', 1, 0, 1);"};
  const auto rows = texts(totals.listing);
  ASSERT_EQ(rows.size(), 6u);  // two ledgers, three types
  EXPECT_TRUE(std::find(rows.begin(), rows.end(), cash + "/JOURNAL=40000-0#1") != rows.end());
  expect_totals_refilled_and_rebuilt(totals);
}

TEST_F(KeptBalances, LedgerDaysAreFilledForBooksWrittenBeforeAndRebuiltWhenTheyDiffer) {
  // Two journals of one day fold into a row per ledger; another type or
  // another day is a row of its own; a cancelled voucher counts nowhere.
  post(journal(250000));
  post(journal(40000));
  post(journal(10000, "OPENING"));
  VoucherDraft later = journal(7000);
  later.voucher_date = "2024-05-11";
  post(later);
  const Voucher cancelled = post(journal(900));
  ASSERT_TRUE(cancel_voucher_tx(conn, company_id, cancelled.header.id));
  const Totals days{
      "kept_ledger_days",
      75,
      "SELECT day || '/' || ledger_id || '/' || voucher_type || '=' || debit_paise || '-' || credit_paise || '#'"
      " || entry_count FROM kept_ledger_days ORDER BY 1",
      "UPDATE kept_ledger_days SET debit_paise = debit_paise + 1 WHERE voucher_type = 'OPENING' AND ledger_id = '"
          + cash + "';"
      "INSERT INTO kept_ledger_days VALUES ('2024-05-10', 'gone', 'JOURNAL', 1, 0, 1);"};
  const auto rows = texts(days.listing);
  ASSERT_EQ(rows.size(), 6u);  // two ledgers, three days and types
  EXPECT_TRUE(std::find(rows.begin(), rows.end(), "2024-05-10/" + cash + "/JOURNAL=290000-0#2") != rows.end());
  EXPECT_TRUE(std::find(rows.begin(), rows.end(), "2024-05-11/" + sales + "/JOURNAL=0-7000#1") != rows.end());
  expect_totals_refilled_and_rebuilt(days);
}

TEST_F(KeptBalances, OpenBillsAreFilledForBooksWrittenBeforeAndRebuiltWhenTheyDiffer) {
  const std::string& party = ledgers[3];
  const Voucher sold = post(journal(100000, "SALES"));
  const Voucher bought = post(journal(70000, "PURCHASE"));
  const Voucher paid = post(journal(40000));
  const std::string bill = *insert_new_ref_bill(conn, company_id, party, sold.header.id, "S1", "2024-05-10", 30,
                                                Money(100000));
  ASSERT_TRUE(insert_new_ref_bill(conn, company_id, party, bought.header.id, "P1", "2024-05-10", 0, Money(70000)));
  const AllocationInput against[] = {{bill, Money(40000), "ON_ACCOUNT"}};
  ASSERT_TRUE(apply_bill_allocations(conn, company_id, party, paid.header.id, "2024-05-10", Money(40000), against));
  const std::string listing =
      "SELECT bill_reference || '=' || (amount_paise - settled_paise) || '@' || last_date FROM kept_open_bills"
      " UNION ALL SELECT party_ledger_id || '/' || sale || '=' || open_paise || '#' || bill_count"
      " FROM kept_party_open_bills UNION ALL SELECT kind || '=' || amount_paise || '@' || voucher_date"
      " FROM kept_bill_rows UNION ALL SELECT party_ledger_id || '/' || kind || '=' || amount_paise || '#' || row_count"
      " FROM kept_party_billed UNION ALL SELECT row_month || '/' || kind || '=' || amount_paise || '#' || row_count"
      " FROM kept_billed_months ORDER BY 1";
  const auto before = texts(listing);
  std::vector<std::string> expected{"AS=40000@2024-05-10", "NP=70000@2024-05-10", "NS=100000@2024-05-10",
                                    "P1=70000@2024-05-10", "S1=60000@2024-05-10", party + "/0=70000#1",
                                    party + "/1=60000#1", party + "/AS=40000#1", party + "/NP=70000#1",
                                    party + "/NS=100000#1", "2024-05/AS=40000#1", "2024-05/NP=70000#1",
                                    "2024-05/NS=100000#1"};
  std::ranges::sort(expected);
  EXPECT_EQ(before, expected);

  // Back to a file of version 57: the migration fills them as they were.
  drop_party_sums();
  for (const char* name : {"party_open_bills_insert", "party_open_bills_delete", "party_open_bills_update",
                           "party_billed_insert", "party_billed_delete", "party_billed_update",
                           "open_bills_allocation_insert", "open_bills_new_bill_insert",
                           "open_bills_allocation_delete", "open_bills_allocation_update",
                           "open_bills_voucher_insert", "open_bills_voucher_delete", "open_bills_voucher_update"})
    exec(std::string("DROP TRIGGER ") + name);
  exec("DROP TABLE kept_open_bills");
  exec("DROP TABLE kept_party_open_bills");
  exec("DROP TABLE kept_bill_rows");
  exec("DROP TABLE kept_party_billed");
  exec("DROP TABLE kept_open_due");
  exec("DROP TABLE kept_billed_months");
  exec("DROP INDEX idx_kept_open_steps_later");
  // The year sums go with the rows they sum, and come back after them.
  for (const char* name : {"open_step_years_insert", "open_step_years_delete", "open_step_years_update"})
    exec(std::string("DROP TRIGGER ") + name);
  for (const char* name : {"kept_billed_years", "kept_open_party_years", "kept_open_due_years"})
    exec(std::string("DROP TABLE ") + name);
  exec("DELETE FROM schema_migrations WHERE version IN (58, 62, 76, 78, 85, 89)");
  ASSERT_TRUE(db::run_migrations(conn, db::company_migrations()));
  EXPECT_EQ(texts(listing), before);
  EXPECT_EQ(differences(), 0);

  // A bill's settled amount off (its row differs both ways), a party sum
  // with no bill under it, a missing settlement row and a month sum off are
  // counted, and rebuilt.
  exec("UPDATE kept_open_bills SET settled_paise = settled_paise + 1 WHERE bill_reference = 'S1'");
  exec("INSERT INTO kept_party_open_bills VALUES ('gone', 1, 5, 1)");
  exec("DELETE FROM kept_bill_rows WHERE kind = 'AS'");
  exec("UPDATE kept_billed_months SET amount_paise = amount_paise + 1 WHERE kind = 'NP'");
  EXPECT_EQ(differences(), 6);
  ASSERT_TRUE(rebuild_kept_balances(conn));
  EXPECT_EQ(texts(listing), before);
  EXPECT_EQ(differences(), 0);
}

// The open bills' steps and their sums by month follow a bill settled on its
// own date and one settled in a later month; each table put wrong is counted
// and rebuilt.
TEST_F(KeptBalances, OpenStepsAndTheirMonthSumsAreRebuiltWhenTheyDiffer) {
  const std::string& party = ledgers[3];
  const Voucher sold = post(journal(100000, "SALES"));
  const Voucher paid = post(journal(40000));
  VoucherDraft later = journal(25000);
  later.voucher_date = "2024-07-02";
  const Voucher paid_later = post(later);
  const std::string s1 = *insert_new_ref_bill(conn, company_id, party, sold.header.id, "S1", "2024-05-10", 30,
                                              Money(100000));
  const std::string s2 = *insert_new_ref_bill(conn, company_id, party, sold.header.id, "S2", "2024-05-10", 0,
                                              Money(60000));
  const AllocationInput same_day[] = {{s1, Money(40000), "ON_ACCOUNT"}};
  ASSERT_TRUE(apply_bill_allocations(conn, company_id, party, paid.header.id, "2024-05-10", Money(40000), same_day));
  const AllocationInput in_july[] = {{s2, Money(25000), "ON_ACCOUNT"}};
  ASSERT_TRUE(
      apply_bill_allocations(conn, company_id, party, paid_later.header.id, "2024-07-02", Money(25000), in_july));
  const std::string listing =
      "SELECT 's ' || k.bill_reference || ' ' || s.step_date || ' ' || s.open_before || '>' || s.open_after"
      " FROM kept_open_steps s JOIN kept_open_bills k ON k.bill_id = s.bill_id"
      " UNION ALL SELECT 'p ' || step_month || ' ' || open_change || '#' || count_change || '/' || step_count"
      " FROM kept_open_party_months"
      " UNION ALL SELECT 'd ' || step_month || ' ' || due_date || ' ' || open_change || '#' || count_change || '/'"
      " || step_count FROM kept_open_due_months ORDER BY 1";
  const auto before = texts(listing);
  std::vector<std::string> expected{"s S1 2024-05-10 0>60000",  "s S2 2024-05-10 0>60000",
                                    "s S2 2024-07-02 60000>35000", "p 2024-05 -120000#-2/2",
                                    "p 2024-07 25000#0/1",     "d 2024-05 2024-05-10 -60000#-1/1",
                                    "d 2024-05 2024-06-09 -60000#-1/1", "d 2024-07 2024-05-10 25000#0/1"};
  std::ranges::sort(expected);
  EXPECT_EQ(before, expected);
  EXPECT_EQ(differences(), 0);

  exec("UPDATE kept_open_steps SET open_after = open_after + 1 WHERE step_date = '2024-07-02'");
  exec("UPDATE kept_open_party_months SET open_change = open_change + 1 WHERE step_month = '2024-07'");
  exec("DELETE FROM kept_open_due_months WHERE due_date = '2024-06-09'");
  exec("INSERT INTO kept_open_due_months VALUES ('2024-06', 1, 'gone', 5, 1, 1)");
  EXPECT_GT(differences(), 0);
  ASSERT_TRUE(rebuild_kept_balances(conn));
  EXPECT_EQ(texts(listing), before);
  EXPECT_EQ(differences(), 0);
}

// The same changes summed by calendar year: a bill of one year settled in
// the next counts in each year's sums; each sum put wrong is found by the
// scan and rebuilt, and an as-of date reads the years after its own from
// them.
TEST_F(KeptBalances, YearSumsOfTheStepsAndBillRowsAreScannedAndRebuilt) {
  const std::string& party = ledgers[3];
  ASSERT_NO_FATAL_FAILURE(sell_in_2024_and_settle_a_quarter_in_2025(party));
  const std::string listing =
      "SELECT 'p ' || step_year || ' ' || sale || ' ' || open_change || '#' || count_change || '/' || step_count"
      " FROM kept_open_party_years"
      " UNION ALL SELECT 'd ' || step_year || ' ' || due_date || ' ' || open_change || '#' || count_change || '/'"
      " || step_count FROM kept_open_due_years"
      " UNION ALL SELECT 'b ' || row_year || ' ' || kind || ' ' || amount_paise || '#' || row_count"
      " FROM kept_billed_years ORDER BY 1";
  const auto before = texts(listing);
  std::vector<std::string> expected{"p 2024 1 -100000#-1/1", "p 2025 1 25000#0/1",   "d 2024 2024-06-09 -100000#-1/1",
                                    "d 2025 2024-06-09 25000#0/1", "b 2024 NS 100000#1", "b 2025 AS 25000#1"};
  std::ranges::sort(expected);
  EXPECT_EQ(before, expected);
  EXPECT_EQ(differences(), 0);
  // As of a day of 2024 the bill is open in full: the year after is taken
  // back whole, with nothing of its own year.
  EXPECT_EQ(kept_open_bills("2024-12-31"), open_bills("2024-12-31"));
  EXPECT_EQ(kept_open_bills("2024-12-31").second, (std::map<std::string, int64_t>{{party + "/1", 100000}}));

  exec("UPDATE kept_open_party_years SET open_change = open_change + 1 WHERE step_year = '2025'");
  exec("DELETE FROM kept_open_due_years WHERE step_year = '2024'");
  exec("INSERT INTO kept_billed_years VALUES ('2023', 'gone', 'NS', 5, 1)");
  auto issues = scan_data_integrity(conn, false);
  ASSERT_TRUE(issues.has_value()) << issues.error().debug();
  ASSERT_EQ(issues->size(), 1u);
  EXPECT_EQ((*issues)[0].issue, "Kept balances differed from the entries in 4 rows");
  EXPECT_EQ(texts(listing), before);
  EXPECT_EQ(differences(), 0);
}

// A ledger's posted sums of every voucher type, its bills and settlements
// and its open bills in one row per period: the year and month of each
// change and the sums of every date. The migration fills them for a file
// written before; a row put wrong and a stray one are found by the scan and
// rebuilt; as of a date they are the kept sums less what came after it.
TEST_F(KeptBalances, PartySumsKeepALedgersFiguresPerPeriodAndAreRefilledAndRebuilt) {
  const std::string& party = ledgers[3];
  ASSERT_NO_FATAL_FAILURE(sell_in_2024_and_settle_a_quarter_in_2025(party));
  const std::string listing =
      "SELECT (party_ledger_id = ?1) || ' ' || span || ' ' || period || ' ' || debit_paise || '-' || credit_paise"
      " || '#' || entry_count || ' ' || sale_bills || '/' || sale_settlements || ' ' || sale_open || '#'"
      " || sale_open_count || ' r' || row_count FROM kept_party_sums WHERE party_ledger_id IN (?1, ?2) ORDER BY 1";
  const std::vector<db::Value> of{party, cash};
  const auto before = texts(listing, of);
  // The cash ledger's two voucher types in one row; the party's bill opened
  // in 2024 and settled in part in 2025.
  const std::vector<std::string> expected{
      "0 0  125000-0#2 0/0 0#0 r2",           "0 1 2024 100000-0#1 0/0 0#0 r1",
      "0 1 2025 25000-0#1 0/0 0#0 r1",        "0 2 2024-05 100000-0#1 0/0 0#0 r1",
      "0 2 2025-02 25000-0#1 0/0 0#0 r1",     "1 0  0-0#0 100000/25000 75000#1 r3",
      "1 1 2024 0-0#0 100000/0 100000#1 r2",  "1 1 2025 0-0#0 0/25000 -25000#0 r2",
      "1 2 2024-05 0-0#0 100000/0 100000#1 r2", "1 2 2025-02 0-0#0 0/25000 -25000#0 r2"};
  EXPECT_EQ(before, expected);
  EXPECT_EQ(differences(), 0);
  // As of the end of 2024 the bill is open in full and the cash ledger holds
  // the sale alone; within February 2025, before the settlement, the same.
  for (const std::string as_of : {"2024-12-31", "2025-02-02"}) {
    const PartyFigures figures = kept_party_sums(as_of);
    ASSERT_TRUE(figures.contains(party) && figures.contains(cash)) << as_of;
    EXPECT_EQ(figures.at(party), (std::array<int64_t, 11>{0, 0, 100000, 0, 0, 0, 0, 100000, 1, 0, 0})) << as_of;
    EXPECT_EQ(figures.at(cash)[0], 100000) << as_of;
    EXPECT_EQ(figures, party_sums_apart(as_of)) << as_of;
  }

  drop_party_sums();
  exec("DELETE FROM schema_migrations WHERE version = 89");
  ASSERT_TRUE(db::run_migrations(conn, db::company_migrations()));
  EXPECT_EQ(texts(listing, of), before);
  EXPECT_EQ(differences(), 0);

  exec("UPDATE kept_party_sums SET sale_open = sale_open + 1 WHERE span = 0 AND party_ledger_id = ?1", {party});
  exec("INSERT INTO kept_party_sums VALUES (2, '2023-01', 'gone', 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1)");
  EXPECT_EQ(differences(), 3);
  ASSERT_TRUE(rebuild_kept_balances(conn));
  EXPECT_EQ(texts(listing, of), before);
  EXPECT_EQ(differences(), 0);
}

TEST_F(KeptBalances, EntriesAndMovementsCarryTheirVouchersStatusAndDateFromTheMigrationOn) {
  post(journal(250000, "SALES"));
  const Voucher sold = post(stock("SALE_OUT", 1000), true);
  VoucherDraft draft = journal();
  draft.status = VoucherStatus::Draft;
  post(draft);
  ASSERT_TRUE(cancel_voucher_tx(conn, company_id, sold.header.id));
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_entries WHERE voucher_status = 'POSTED' AND voucher_date = '2024-05-10'"),
            2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_entries WHERE voucher_status = 'DRAFT'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements WHERE voucher_status = 'CANCELLED'"), 1);

  // Back to a file of version 46: no copies, no triggers, no indexes.
  for (const char* name : {"voucher_status_entry_insert", "voucher_status_entry_move", "voucher_status_movement_insert",
                           "voucher_status_movement_move", "voucher_status_voucher_update"})
    exec(std::string("DROP TRIGGER ") + name);
  exec("DROP INDEX idx_voucher_entries_ledger_posted");
  exec("DROP INDEX idx_inventory_movements_item_posted");
  exec("ALTER TABLE voucher_entries DROP COLUMN voucher_status");
  exec("ALTER TABLE voucher_entries DROP COLUMN voucher_date");
  exec("ALTER TABLE inventory_movements DROP COLUMN voucher_status");
  exec("DELETE FROM schema_migrations WHERE version = 47");
  ASSERT_TRUE(db::run_migrations(conn, db::company_migrations()));
  EXPECT_EQ(lines_out_of_step(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_entries WHERE voucher_status IS NULL OR voucher_date IS NULL"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements WHERE voucher_status = 'CANCELLED'"), 1);

  // Copies set by a writer outside the triggers are counted, and the rebuild
  // gives them back their vouchers'.
  exec("UPDATE voucher_entries SET voucher_date = '2024-06-01' WHERE voucher_status = 'DRAFT'");
  exec("UPDATE inventory_movements SET voucher_status = 'POSTED'");
  EXPECT_EQ(differences(), 3);
  ASSERT_TRUE(rebuild_kept_balances(conn));
  EXPECT_EQ(differences(), 0);
  EXPECT_EQ(lines_out_of_step(), 0);
}

}  // namespace
}  // namespace korva::testing
