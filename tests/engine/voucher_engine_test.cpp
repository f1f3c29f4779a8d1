// Creating a voucher: every refusal in its order with nothing left behind,
// the rows written and the Voucher returned, line amounts, caller-given and
// duplicate numbers, Team Mode writes and replays, failures at every write
// step, and two connections posting at once.
#include "engine/voucher_engine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <set>
#include <thread>

#include "auth/audit_log.h"
#include "codec/json_writer.h"
#include "engine/kept_balances.h"
#include "engine/voucher_checks.h"
#include "engine/voucher_numbering.h"
#include "engine_fixture.h"

namespace korva::testing {
namespace {

// Posts vouchers and counts the rows they leave, to show that a posting is stored whole or not at
// all. A draft passes its checks, then gets a number, its rows, the hook and the audit row inside
// one transaction or savepoint. Most tests take a count from written_rows before a failure and
// compare it afterwards, then post once more to see that no number was lost. Batches, replays of
// team requests and two connections at once are held to the same rule. The helpers add team
// sessions and the contexts that refer to them.
class VoucherCreation : public EngineTest {
 protected:
  // Writes the session row directly, without a login. last_seen_at starts at 2024-01-01, well
  // before any posting, so a later touch of the session is visible.
  std::string team_session(const std::string& device = "dev-1") {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO team_sessions (id, company_id, user_id, device_id, device_name, app_version, token_hash,"
         " created_at, last_seen_at) VALUES (?1, ?2, 'user-7', ?3, 'Counter 2', '1.0', ?4, '2024-01-01T00:00:00+00:00',"
         " '2024-01-01T00:00:00+00:00')",
         {id, company_id, device, new_uuid_v4()});
    return id;
  }
  // The device is fixed to dev-1. A session created for another device therefore does not match
  // the context, which one of the refusal tests relies on.
  TeamWriteContext team(const std::string& session, const std::string& key = "key-1") {
    return {key, session, "dev-1", "user-7", "ravi"};
  }
  // Comparing the encoded text covers every member of a voucher, including those no test names.
  std::string json_of(const Voucher& v) { return codec::encode_json(v); }
};

// ---- refusals ----

TEST_F(VoucherCreation, EveryRefusalInItsOrderLeavesNothingBehind) {
  // The lock date lies inside the year and before the 2024-05-10 that journal() uses, so it
  // affects only the row that moves its date back.
  exec("INSERT INTO accounting_settings (id, lock_date) VALUES (1, '2024-04-30')");
  // 2^62 fits in a signed 64-bit amount, but two of them added together already do not.
  const int64_t big = int64_t(1) << 62;
  using Edit = std::function<void(VoucherDraft&, PostingScope&)>;
  // Rows follow the order of the engine's checks, and several carry a second fault to prove it.
  // "line quantity 0" also names an unknown item and a negative discount, yet the quantity is
  // reported. The closed-year row is a draft dated outside the year, which shows that drafts get
  // no exemption there.
  struct Case {
    const char* name;
    Edit edit;
    std::string expected;
  } cases[] = {
      {"no lines, before a bad status",
       [](VoucherDraft& d, PostingScope&) { d.entries.clear(), d.status = VoucherStatus::Cancelled; },
       "Voucher must have at least one ledger entry or inventory movement"},
      {"cancelled status", [](VoucherDraft& d, PostingScope&) { d.status = VoucherStatus::Cancelled; }, "Invalid voucher status"},
      {"closed year, draft dated outside",
       [](VoucherDraft& d, PostingScope& s) { s.year_closed = true, d.status = VoucherStatus::Draft, d.voucher_date = "2030-01-01"; },
       "Cannot post a voucher into a closed financial year"},
      {"date with a tail", [](VoucherDraft& d, PostingScope&) { d.voucher_date = "2024-05-10x"; }, "Invalid voucher date"},
      {"no such day", [](VoucherDraft& d, PostingScope&) { d.voucher_date = "2024-02-30"; }, "Invalid voucher date"},
      {"day after the year", [](VoucherDraft& d, PostingScope&) { d.voucher_date = "2025-04-01"; },
       "Voucher date is outside the selected financial year"},
      {"day before the year", [](VoucherDraft& d, PostingScope&) { d.voucher_date = "2024-03-31"; },
       "Voucher date is outside the selected financial year"},
      {"negative credit beside a debit", [](VoucherDraft& d, PostingScope&) { d.entries[1].credit_paise = Money(-5), d.entries[1].debit_paise = Money(100); },
       "Entry amounts cannot be negative"},
      {"both sides", [](VoucherDraft& d, PostingScope&) { d.entries[0].credit_paise = Money(1); },
       "An entry cannot have both debit and credit"},
      {"neither side", [](VoucherDraft& d, PostingScope&) { d.entries[0].debit_paise = Money(0); },
       "An entry must have a non-zero debit or credit"},
      {"unbalanced", [](VoucherDraft& d, PostingScope&) { d.entries[1].credit_paise = Money(149900); },
       "Voucher is not balanced: total debit 150000 != total credit 149900"},
      // Four debits of 2^62 and one of 100 wrap to 100 in 64 bits and would
      // "balance" a credit of 100.
      {"total beyond 64 bits",
       [&](VoucherDraft& d, PostingScope&) {
         d.entries = {{cash, Money(big), Money(0)}, {cash, Money(big), Money(0)}, {cash, Money(big), Money(0)},
                      {cash, Money(big), Money(0)}, {cash, Money(100), Money(0)}, {sales, Money(0), Money(100)}};
       },
       "Voucher total is too large"},
      {"blank team key", [](VoucherDraft& d, PostingScope&) { d.team_context = TeamWriteContext{" \u3000\t", "s", "dev-1"}; },
       "Idempotency key is required for Team Mode writes"},
      {"no live team session", [](VoucherDraft& d, PostingScope&) { d.team_context = TeamWriteContext{"k", "s", "dev-1"}; },
       "AUTH_REQUIRED"},
      {"posted on the lock date", [](VoucherDraft& d, PostingScope&) { d.voucher_date = "2024-04-30"; },
       "Voucher date is on or before the accounting lock date (2024-04-30) \u2014 an Owner/Admin must move or clear "
       "the lock date first"},
      {"unknown ledger", [](VoucherDraft& d, PostingScope&) { d.entries[1].ledger_id = "nope"; }, "Ledger nope not found"},
      {"line quantity 0",
       [&](VoucherDraft& d, PostingScope&) { d.inventory_lines = {{"nope", Quantity(0), Money(500), Money(-1)}}; },
       "Inventory line quantity must be positive"},
      {"negative discount",
       [&](VoucherDraft& d, PostingScope&) { d.inventory_lines = {{pen, Quantity(1), Money(500), Money(-1)}}; },
       "Discount cannot be negative"},
      // One thousandth at 5 rupees is worth 1 paisa.
      {"discount over the line",
       [&](VoucherDraft& d, PostingScope&) { d.inventory_lines = {{pen, Quantity(1), Money(500), Money(2)}}; },
       "Discount cannot exceed the line amount"},
      {"line beyond 64 bits",
       [&](VoucherDraft& d, PostingScope&) { d.inventory_lines = {{pen, Quantity(INT64_MAX), Money(INT64_MAX), Money(0)}}; },
       "Line amount is too large"},
      {"unknown line item",
       [&](VoucherDraft& d, PostingScope&) { d.inventory_lines = {{"nope", Quantity(1000), Money(500), Money(0)}}; },
       "Item nope not found"},
      {"movement quantity 0",
       [&](VoucherDraft& d, PostingScope&) { d.movements = {{pen, "bogus", Quantity(0)}}; },
       "Movement quantity must be positive"},
      {"lower-case movement type",
       [&](VoucherDraft& d, PostingScope&) { d.movements = {{pen, "sale_out", Quantity(1000)}}; },
       "Invalid movement type"},
      {"unknown movement item",
       [&](VoucherDraft& d, PostingScope&) { d.movements = {{"nope", "PURCHASE_IN", Quantity(1000)}}; },
       "Item nope not found"},
      {"stock short, even for a draft",
       [&](VoucherDraft& d, PostingScope&) { d.status = VoucherStatus::Draft, d.movements = {{pen, "SALE_OUT", Quantity(2500)}}; },
       "Insufficient stock for Pen in Main Location. Available: 0 PCS. Requested: 2.5 PCS. Shortage: 2.5 PCS."},
  };
  for (const auto& c : cases) {
    // Every case starts from a valid journal, so what its edit changes is the sole reason for the
    // refusal.
    VoucherDraft d = journal();
    PostingScope s = scope();
    c.edit(d, s);
    EXPECT_EQ(refusal(d, s), c.expected) << c.name;
    // Zero rows after each case, also after the late ones such as the stock check, so no earlier
    // step leaves a voucher or a number behind.
    EXPECT_EQ(written_rows(), 0) << c.name;
  }
}

TEST_F(VoucherCreation, CallerGivenNumberRefusals) {
  post(journal());  // JRN/24-25/00001
  // A no-break space and an ideographic space count as blank too, so a number made of them is
  // treated as empty.
  auto blank = create_voucher_with_allocations(conn, scope(), journal(), " \u00A0\u3000", {});
  EXPECT_EQ(blank.error().message(), "Invoice number cannot be empty");
  // One journal is already stored, so the refusal is measured against this count and not against
  // zero.
  const int64_t before = written_rows();
  // The number was handed out automatically by the first posting; a caller may not take it again
  // for the same type and year.
  auto taken = create_voucher_with_allocations(conn, scope(), journal(), "JRN/24-25/00001", {});
  EXPECT_EQ(taken.error().message(),
            "\"JRN/24-25/00001\" is already used for this voucher type in this financial year. Choose a different "
            "number.");
  EXPECT_EQ(written_rows(), before);
  // The same number of another type is no clash.
  EXPECT_TRUE(create_voucher_with_allocations(conn, scope(), journal(150000, "CONTRA"), "JRN/24-25/00001", {}));
}

// What was wrong: an automatic number that a caller had already given was
// refused, and offered again after the rollback. It is passed over now.
TEST_F(VoucherCreation, AnAutomaticNumberThatACallerAlreadyUsedIsPassedOver) {
  // The blanks around the number are trimmed before it is stored. If they were kept, the automatic
  // 00001 below would not clash and would not be passed over.
  ASSERT_TRUE(create_voucher_with_allocations(conn, scope(), journal(), " JRN/24-25/00001 ", {}));
  // Looks at the next number without taking it: the posting that follows receives the same one.
  EXPECT_EQ(peek_voucher_number(conn, company_id, year_id, "JOURNAL", "2024-04-01").value_or(""),
            "JRN/24-25/00002");
  EXPECT_EQ(post(journal()).header.voucher_number, "JRN/24-25/00002");
  // The counter moves past the skipped number as well, so it stands at 2 after a single automatic
  // posting.
  EXPECT_EQ(count("SELECT last_number FROM voucher_sequences"), 2);
}

// Inside a caller's transaction the engine posts in a savepoint: its failure
// undoes its own work only, and the caller's transaction decides the rest.
TEST_F(VoucherCreation, InsideACallersTransactionAFailedPostingLeavesNothingAndTheCallerGoesOn) {
  auto outer = *db::Transaction::begin(conn);
  ASSERT_TRUE(create_voucher(conn, scope(), journal()));
  // The rows of one successful posting, still uncommitted. The refused posting must bring the
  // count back to exactly this.
  const int64_t one_posting = written_rows();
  // Refused by its hook, after its number, row and lines were written.
  const PostSaveHook refuse = [](const db::Connection&, const Voucher&) -> Status {
    return validation_error("hook refused");
  };
  auto refused = create_voucher(conn, scope(), journal(), refuse);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "hook refused");
  // Only the savepoint was rolled back. The first posting of the outer transaction is untouched.
  EXPECT_EQ(written_rows(), one_posting);
  // The outer transaction is still usable after the refusal and takes further postings.
  ASSERT_TRUE(create_voucher(conn, scope(), journal()));
  // Nothing above is permanent before this commit, because the engine does not commit a
  // transaction that it did not begin.
  ASSERT_TRUE(outer.commit());
  // The refused posting took no number: the second stored one is the next.
  EXPECT_EQ(*conn.query_text("SELECT group_concat(voucher_number, ' ') FROM"
                             " (SELECT voucher_number FROM vouchers ORDER BY voucher_number)"),
            "JRN/24-25/00001 JRN/24-25/00002");
}

// An all-or-nothing batch: three postings in one transaction, the third
// refused, and the caller gives up on the whole batch.
TEST_F(VoucherCreation, AnAllOrNothingBatchWhoseThirdPostingFailsLeavesNoneOfThem) {
  VoucherDraft bad = journal();
  bad.entries[1].credit_paise = Money(1);  // unbalanced
  const VoucherDraft batch[] = {journal(), journal(), bad};
  // TRY leaves the lambda with the first error, and in_transaction then rolls back everything,
  // including the two postings that had succeeded.
  auto result = db::in_transaction(conn, [&]() -> Status {
    for (const VoucherDraft& d : batch) TRY(create_voucher(conn, scope(), d));
    return {};
  });
  ASSERT_FALSE(result.has_value());
  // The caller ran its own loop here, so the message carries no voucher position; create_vouchers
  // adds one.
  EXPECT_EQ(result.error().message(), "Voucher is not balanced: total debit 150000 != total credit 1");
  EXPECT_EQ(written_rows(), 0);
  // SQLite reports a non-zero value when no transaction is open, so this catches a rollback that
  // was forgotten.
  EXPECT_NE(sqlite3_get_autocommit(conn.raw()), 0);
}

// The engine's batch: one transaction, each voucher through the whole
// pipeline, so a later voucher's stock check sees the earlier ones' receipts.
TEST_F(VoucherCreation, ABatchPostsEveryVoucherInOrderAndLaterOnesSeeTheEarlier) {
  // Hooks belong to single vouchers of the batch. Two of the four have one, so the counter must
  // end at 2.
  int hooked = 0;
  const PostSaveHook count_hook = [&](const db::Connection&, const Voucher&) -> Status {
    ++hooked;
    return {};
  };
  // The sale of 1.5 pens can pass only if it sees the 2 pens received by the voucher before it,
  // which is not committed yet at that point.
  const BulkVoucher batch[] = {{journal(), std::nullopt, count_hook},
                               {stock("PURCHASE_IN", 2000), std::nullopt, {}},
                               {stock("SALE_OUT", 1500), std::nullopt, {}},
                               {journal(), "J-IMPORTED", count_hook}};
  // The batch returns headers and not full vouchers, in the order in which they were given.
  auto written = create_vouchers(conn, scope(), batch);
  ASSERT_TRUE(written.has_value()) << written.error().debug();
  std::vector<std::string> numbers;
  for (const VoucherHeader& h : *written)
    numbers.push_back(std::string(codec::enum_name(h.voucher_type)) + " " + h.voucher_number);
  // Each voucher type counts on its own, so the stock journals start at 00001 beside the journal.
  // The given number is stored as it is.
  EXPECT_EQ(numbers, (std::vector<std::string>{"JOURNAL JRN/24-25/00001", "STOCK_JOURNAL STJ/24-25/00001",
                                               "STOCK_JOURNAL STJ/24-25/00002", "JOURNAL J-IMPORTED"}));
  EXPECT_EQ(hooked, 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE status = 'POSTED'"), 4);
  // One audit row per voucher; a batch is not summed up in a single entry.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE entity_type = 'VOUCHER'"), 4);
  // Zero differences means the kept balances agree with the rows they are built from.
  EXPECT_EQ(*count_kept_balance_differences(conn), 0);
  EXPECT_NE(sqlite3_get_autocommit(conn.raw()), 0);
}

// All or nothing: the third voucher short of stock undoes the two before it,
// their numbers and their hooks' rows, and says which voucher it was.
TEST_F(VoucherCreation, ABatchWhoseThirdVoucherIsRefusedLeavesNoneOfItsVouchers) {
  // Each hook writes a row under its own entity type, so rows left by hooks can be counted apart
  // from the engine's own audit rows.
  const PostSaveHook note = [this](const db::Connection& c, const Voucher& v) -> Status {
    return write_audit_log(c, company_id, "NOTE", v.header.id, "HOOKED", "hook row");
  };
  // One pen comes in and 1.5 are to go out, so the third voucher is short by 0.5. The fourth is
  // valid and must not be stored either.
  const BulkVoucher batch[] = {{journal(), std::nullopt, note},
                               {stock("PURCHASE_IN", 1000), std::nullopt, note},
                               {stock("SALE_OUT", 1500), std::nullopt, note},
                               {journal(), std::nullopt, note}};
  auto written = create_vouchers(conn, scope(), batch);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message(),
            "Voucher 3: Insufficient stock for Pen in Main Location. Available: 1 PCS. Requested: 1.5 PCS. "
            "Shortage: 0.5 PCS.");
  EXPECT_EQ(written_rows(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE entity_type = 'NOTE'"), 0);
  // The second voucher had received stock before the third failed, so the monthly stock figures
  // have to be undone with it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM kept_stock_months"), 0);
  EXPECT_NE(sqlite3_get_autocommit(conn.raw()), 0);
  // A database fault keeps its own kind and text; nothing is written either.
  const BulkVoucher broken[] = {{journal(), std::nullopt, {}},
                                {journal(), std::nullopt, [](const db::Connection& c, const Voucher&) -> Status {
                                   // The hook fails with a database error and not with a
                                   // validation message, on the second voucher, after the first
                                   // one was written.
                                   TRY(c.execute("INSERT INTO no_such_table VALUES (1)"));
                                   return {};
                                 }}};
  written = create_vouchers(conn, scope(), broken);
  ASSERT_FALSE(written.has_value());
  // The text stays the plain database text, without the "Voucher 2:" that a refusal would get.
  EXPECT_EQ(written.error().message(), kDbText);
  EXPECT_EQ(written_rows(), 0);
  // Two failed batches used no journal number, so the first is still free.
  EXPECT_EQ(post(journal()).header.voucher_number, "JRN/24-25/00001");
}

// The batch reads each ledger and item once for all its vouchers: an item an
// earlier voucher only received is read again with its opening when a later
// one takes it out, so the opening counts and the shortage is exact.
TEST_F(VoucherCreation, ABatchCountsTheOpeningOfAnItemAnEarlierVoucherOnlyReceived) {
  // An opening stock of 5 units, which is not a movement and has to be read in addition to them.
  const std::string ink = add_item("Ink", 5000);
  // 5 opening plus 1 received less 5.5 sold leaves 0.5, so 0.6 is short by 0.1. Without the
  // opening the second voucher would already be refused, with 1 available for 5.5.
  const BulkVoucher short_of_ink[] = {{stock("PURCHASE_IN", 1000, ink), std::nullopt, {}},
                                      {stock("SALE_OUT", 5500, ink), std::nullopt, {}},
                                      {stock("SALE_OUT", 600, ink), std::nullopt, {}}};
  auto written = create_vouchers(conn, scope(), short_of_ink);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message(),
            "Voucher 3: Insufficient stock for Ink in Main Location. Available: 0.5 PCS. Requested: 0.6 PCS. "
            "Shortage: 0.1 PCS.");
  EXPECT_EQ(written_rows(), 0);
  // The same first two vouchers, followed by exactly the 0.5 that is left: stock may go down to
  // zero.
  const BulkVoucher enough[] = {short_of_ink[0], short_of_ink[1], {stock("SALE_OUT", 500, ink), std::nullopt, {}}};
  written = create_vouchers(conn, scope(), enough);
  ASSERT_TRUE(written.has_value()) << written.error().debug();
  // Three movements, all from the second batch; the refused one left none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements WHERE item_id = '" + ink + "'"), 3);
  EXPECT_EQ(*count_kept_balance_differences(conn), 0);
}

// ---- what is written ----

TEST_F(VoucherCreation, APostedSaleWritesEveryRowAndReturnsItAsStored) {
  // Ten pens in stock, since a sale is refused without them.
  post(stock("PURCHASE_IN", 10000));
  const std::string shop = add_godown("Shop");
  VoucherDraft d = journal(23600, "SALES");
  d.narration = "counter sale";
  d.reference_number = "PO-9";
  // Two pens at 11800 with tax not included, so the line keeps its gross of 23600, which is also
  // the voucher total.
  d.inventory_lines = {{pen, Quantity(2000), Money(11800), Money(0), Rate(1800), false}};
  // A sale together with a transfer: one pen leaves the default godown and enters the shop.
  // Movements without a godown have to get the main one, and the given shop has to be kept.
  d.movements = {{pen, "SALE_OUT", Quantity(2000), "inv line 1", std::nullopt, std::nullopt},
                 {pen, "TRANSFER_OUT", Quantity(1000), std::nullopt, std::nullopt, std::nullopt},
                 {pen, "TRANSFER_IN", Quantity(1000), std::nullopt, shop, std::nullopt}};
  const Voucher v = post(d);

  EXPECT_EQ(v.header.voucher_number, "SAL/24-25/00001");
  EXPECT_EQ(v.header.version, 1);
  // Creation uses one timestamp for both columns.
  EXPECT_EQ(v.header.created_at, v.header.updated_at);
  ASSERT_EQ(v.entries.size(), 2u);
  EXPECT_EQ(v.entries[0].ledger_name, "Cash");
  // line_order counts from zero in the order of the draft.
  EXPECT_EQ(v.entries[1].line_order, 1);
  ASSERT_EQ(v.inventory_lines.size(), 1u);
  EXPECT_EQ(v.inventory_lines[0].amount_paise, Money(23600));
  EXPECT_EQ(v.inventory_lines[0].godown_id, main_godown);
  ASSERT_EQ(v.movements.size(), 3u);
  EXPECT_EQ(v.movements[0].godown_id, main_godown);
  EXPECT_EQ(v.movements[2].godown_id, shop);
  // The movements in the draft have no date, so they take the voucher's.
  for (const auto& m : v.movements) EXPECT_EQ(m.movement_date, "2024-05-10");

  // What load_voucher reads back is byte for byte what creation returned.
  auto loaded = load_voucher(conn, v.header.id);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().debug();
  // Checks that the returned voucher is what was stored, with the defaults filled in, and not an
  // echo of the draft.
  EXPECT_EQ(json_of(*loaded), json_of(v));

  // Without a team context the user and device columns stay NULL, while the voucher still counts
  // as posted at its creation time.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id = ?1 AND posted_at = created_at AND created_by IS NULL"
                  " AND created_from_device IS NULL AND posted_by IS NULL AND posted_from_device IS NULL",
                  {v.header.id}),
            1);
  // Movements share the voucher's timestamp and do not read the clock again.
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements WHERE voucher_id = ?1 AND created_at = ?2",
                  {v.header.id, v.header.created_at}),
            3);
  const auto rows = audit_rows();
  ASSERT_FALSE(rows.empty());
  // For a local posting the audit row names the workstation's user.
  EXPECT_EQ(rows.back(), (AuditRow{"VOUCHER", v.header.id, "POSTED", "SALES SAL/24-25/00001 POSTED", "asha"}));
}

TEST_F(VoucherCreation, TheVoucherJsonHasItsMembersInOrderWithNullsAndEmptyLists) {
  const Voucher v = post(journal());
  // ordered_json keeps the members as they were written; the plain json type would sort them by
  // name and hide a change of order.
  const auto j = nlohmann::ordered_json::parse(json_of(v));
  std::vector<std::string> keys;
  for (const auto& [k, _] : j.items()) keys.push_back(k);
  // A member that is added, dropped or moved fails here, so a change to the encoding has to be
  // deliberate.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "id", "financial_year_id", "voucher_type", "voucher_number", "voucher_date", "reference_number",
                      "reference_date", "narration", "source", "status", "place_of_supply", "buyer_order_number",
                      "buyer_order_date", "delivery_note_number", "dispatch_doc_number", "dispatched_through",
                      "destination", "payment_terms", "delivery_terms", "other_reference", "created_at",
                      "updated_at", "version", "entries", "inventory_lines", "movements"}));
  // An unset text is written as null and a list without rows as [], so a reader finds every member
  // present.
  EXPECT_TRUE(j["narration"].is_null());
  EXPECT_EQ(j["inventory_lines"], nlohmann::ordered_json::array());
  EXPECT_EQ(j["movements"], nlohmann::ordered_json::array());
  std::vector<std::string> entry_keys;
  for (const auto& [k, _] : j["entries"][0].items()) entry_keys.push_back(k);
  EXPECT_EQ(entry_keys, (std::vector<std::string>{"id", "ledger_id", "ledger_name", "debit_paise", "credit_paise",
                                                  "description", "line_order", "cost_centre_id"}));
  EXPECT_TRUE(j["entries"][1]["description"].is_null());
}

TEST_F(VoucherCreation, LoadReadsLinesByOrderAndMovementsAsInserted) {
  VoucherDraft d = stock("PURCHASE_IN", 1000);
  // Adds seven movements to the first one, with quantities rising from 2000 to 8000, so that each
  // position can be told by its value.
  for (int i = 2; i <= 8; ++i)
    d.movements.push_back({pen, "PURCHASE_IN", Quantity(i * 1000), std::nullopt, std::nullopt, std::nullopt});
  const Voucher v = post(d);
  // Lines stored out of order come back by line_order; a renamed ledger shows its new name.
  const Voucher j = post(journal());
  // Moves the Cash entry from place 0 to place 5, behind Sales at place 1.
  exec("UPDATE voucher_entries SET line_order = 5 WHERE voucher_id = ?1 AND line_order = 0", {j.header.id});
  // An entry stores the ledger's id and the name is looked up on reading, so older vouchers show
  // the new name as well.
  exec("UPDATE ledgers SET name = 'Cash in Hand' WHERE id = ?1", {cash});
  auto loaded_j = load_voucher(conn, j.header.id);
  ASSERT_TRUE(loaded_j.has_value());
  EXPECT_EQ(loaded_j->entries[0].ledger_name, "Sales");
  EXPECT_EQ(loaded_j->entries[1].ledger_name, "Cash in Hand");
  auto loaded = load_voucher(conn, v.header.id);
  ASSERT_TRUE(loaded.has_value());
  std::vector<int64_t> quantities;
  for (const auto& m : loaded->movements) quantities.push_back(m.quantity_scaled.milli());
  // Rising quantities prove that the movements come back in the order in which they were inserted.
  EXPECT_EQ(quantities, (std::vector<int64_t>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000}));
  // An unknown id gives the general database text and not a "not found" message.
  EXPECT_EQ(load_voucher(conn, "nope").error().message(), kDbText);
}

// A voucher's rows go in several to a statement: every length, below, at and
// past the largest statement, keeps each row's values, its order and its
// line's id, and the kept balances stay those of its rows.
TEST_F(VoucherCreation, VouchersOfEveryLengthStoreEachRowInOrder) {
  // 31, 32 and 33 lie around a boundary at 32, and 70 is two full groups of 32 with six rows over.
  for (const size_t n : {1u, 2u, 3u, 31u, 32u, 33u, 70u}) {
    // Adds the length to any failure below, since the loop repeats the same checks.
    SCOPED_TRACE(n);
    VoucherDraft d;
    d.financial_year_id = year_id;
    d.voucher_type = VoucherType::Purchase;
    d.voucher_date = "2024-05-10";
    int64_t total = 0;
    for (size_t i = 0; i < n; ++i) {
      // Amounts and quantities grow with k, so a row stored with a neighbour's values or in the
      // wrong place shows up.
      const int64_t k = static_cast<int64_t>(i) + 1;
      total += k * 100;
      d.entries.push_back({cash, Money(0), Money(k * 100), "line " + std::to_string(k), std::nullopt});
      d.inventory_lines.push_back({pen, Quantity(k * 1000), Money(k), Money(0), Rate(0), false});
      // The last field is the position of the inventory line in this draft. The line has no id
      // yet, and the engine replaces the position by the id when it stores the row.
      d.movements.push_back({pen, "PURCHASE_IN", Quantity(k * 1000), std::nullopt, std::nullopt, std::nullopt, i});
    }
    // One debit balances all the credits: for n = 3 they are 100 + 200 + 300 = 600. It comes last,
    // so a voucher has n + 1 entries.
    d.entries.push_back({sales, Money(total), Money(0), std::nullopt, std::nullopt});
    const Voucher v = post(d);
    ASSERT_EQ(v.entries.size(), n + 1);
    ASSERT_EQ(v.movements.size(), n);
    auto loaded = load_voucher(conn, v.header.id);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().debug();
    EXPECT_EQ(json_of(*loaded), json_of(v));
    for (size_t i = 0; i < n; ++i) {
      const int64_t k = static_cast<int64_t>(i) + 1;
      EXPECT_EQ(loaded->entries[i].credit_paise, Money(k * 100));
      EXPECT_EQ(loaded->entries[i].description, "line " + std::to_string(k));
      EXPECT_EQ(loaded->inventory_lines[i].quantity_scaled, Quantity(k * 1000));
      EXPECT_EQ(loaded->movements[i].quantity_scaled, Quantity(k * 1000));
      // Each movement must point at its own line, also where the two fall into different
      // statements.
      EXPECT_EQ(loaded->movements[i].inventory_line_id, loaded->inventory_lines[i].id);
    }
    EXPECT_EQ(loaded->entries[n].debit_paise, Money(total));
  }
  // Checked once after all lengths, so the balances cover every voucher posted in the loop.
  EXPECT_EQ(*count_kept_balance_differences(conn), 0);
}

TEST_F(VoucherCreation, LineAmounts) {
  // The gross is quantity times rate divided by 1000, rounded half up; the discount comes off
  // next, and included tax is taken out last. With 500 basis points, 10000 becomes (10000 × 10000
  // + 5250) / 10500 = 9524, where 5250 is half the divisor and does the rounding. In the row of
  // one thousandth at 500, the gross 0.5 rounds up to 1, which the discount of 1 uses up.
  struct Case {
    int64_t qty, rate, discount, gst;
    bool inclusive;
    int64_t amount;
  } cases[] = {
      {2000, 11800, 0, 1800, true, 20000},   // (23600 × 10000 + 5900) / 11800
      {2000, 11800, 0, 1800, false, 23600},  // exclusive keeps the gross
      {2000, 11800, 23600, 1800, true, 0},   // nothing left after discount
      {2000, 11800, 600, 0, true, 23000},    // inclusive at rate 0 keeps gross less discount
      {1, 500, 1, 0, false, 0},              // 1 paisa gross, all of it discount
      {1500, 333, 0, 0, false, 500},         // 499.5 rounds half up
      {1000, 10000, 0, 500, true, 9524},     // 10000 / 1.05 = 9523.8
  };
  for (const auto& c : cases) {
    VoucherInventoryLineDraft line{pen, Quantity(c.qty), Money(c.rate), Money(c.discount), Rate(c.gst), c.inclusive};
    auto amount = inventory_line_amount(line);
    // A line amount can also be refused, for example when it overflows, so the result is tested
    // before it is read.
    ASSERT_TRUE(amount.has_value());
    EXPECT_EQ(amount->paise(), c.amount) << c.qty << " x " << c.rate;
  }
}

TEST_F(VoucherCreation, ADraftSkipsOnlyBalanceAndLockDateAndStillTakesANumber) {
  exec("INSERT INTO accounting_settings (id, lock_date) VALUES (1, '2024-04-30')");
  VoucherDraft d = journal();
  d.status = VoucherStatus::Draft;
  // The lock date itself, which is refused for a posted voucher.
  d.voucher_date = "2024-04-30";
  // A debit of 150000 against a credit of 1: a posted voucher would be refused as unbalanced.
  d.entries[1].credit_paise = Money(1);
  const Voucher v = post(d);
  EXPECT_EQ(v.header.voucher_number, "JRN/24-25/00001");
  // posted_at stays empty until a voucher is posted.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE posted_at IS NULL"), 1);
  // The audit summary says CREATED for a draft, where a posted voucher has POSTED.
  EXPECT_EQ(audit_rows().back().summary, "JOURNAL JRN/24-25/00001 CREATED");
  // The day after the lock date posts; the first and last days of the year are inside it.
  VoucherDraft first = journal();
  first.voucher_date = "2024-05-01";
  // The draft used up 00001, so the first posted journal gets the next number.
  EXPECT_EQ(post(first).header.voucher_number, "JRN/24-25/00002");
  VoucherDraft last = journal();
  last.voucher_date = "2025-03-31";
  EXPECT_TRUE(create_voucher(conn, scope(), last));
}

TEST_F(VoucherCreation, TheHookSeesTheVoucherInsideTheTransaction) {
  // Filled inside the hook, so an empty string at the end would mean that the hook did not run.
  std::string seen;
  auto v = create_voucher_with_invoice_hook(conn, scope(), journal(), std::nullopt,
                                            [&](const db::Connection& c, const Voucher& voucher) -> Status {
                                              // Reads through the connection passed to the hook.
                                              // The row is not committed yet, and another
                                              // connection would not find it.
                                              seen = *c.query_text("SELECT voucher_number FROM vouchers WHERE id = ?1",
                                                                   {voucher.header.id});
                                              // No audit row yet: the hook runs before it.
                                              EXPECT_EQ(*c.query_i64("SELECT COUNT(*) FROM audit_log WHERE entity_type = 'VOUCHER'"), 0);
                                              return {};
                                            });
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(seen, "JRN/24-25/00001");
}

// ---- Team Mode ----

TEST_F(VoucherCreation, ATeamWriteIsAttributedToTheSessionAndRecordsItsKey) {
  const std::string session = team_session();
  VoucherDraft d = journal(500, "RECEIPT");
  // The key has blanks around it on purpose. They are ignored when testing for an empty key but
  // are part of the stored value.
  d.team_context = team(session, " key-1 ");
  const Voucher v = post(d);
  // The user and device of the session fill both the created and the posted columns.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE created_by = 'user-7' AND posted_by = 'user-7'"
                  " AND created_from_device = 'dev-1' AND posted_from_device = 'dev-1'"),
            1);
  // The key is kept exactly as received.
  EXPECT_EQ(count("SELECT COUNT(*) FROM team_idempotency_requests WHERE idempotency_key = ' key-1 '"
                  " AND request_type = 'RECEIPT' AND voucher_id = ?1 AND completed_at = ?2",
                  {v.header.id, v.header.created_at}),
            1);
  // The posting touches the session with its own timestamp, replacing the 2024-01-01 it started
  // with.
  EXPECT_EQ(text("SELECT last_seen_at FROM team_sessions WHERE id = ?1", {session}), v.header.created_at);
  // The audit row names the team session's user, not the workstation's "asha".
  EXPECT_EQ(audit_rows().back().performed_by, "ravi");
}

TEST_F(VoucherCreation, ATeamReplayReturnsTheStoredVoucherAndWritesNothing) {
  const std::string session = team_session();
  VoucherDraft d = journal(500, "RECEIPT");
  d.team_context = team(session);
  const Voucher first = post(d);
  // Changes the stored voucher behind the engine, so that the replay can be told apart both from
  // the first answer and from the new request.
  exec("UPDATE vouchers SET narration = 'edited since' WHERE id = ?1", {first.header.id});
  // Taken after the first posting, which had touched the session itself; the replay must not move
  // it again.
  const auto seen = text("SELECT last_seen_at FROM team_sessions WHERE id = ?1", {session});
  const int64_t rows = written_rows();

  d.narration = "sent again";  // the replay returns what is stored, not what was sent
  // Same key, same type and a live session: the engine finds the recorded request and loads its
  // voucher instead of posting.
  const Voucher again = post(d);
  EXPECT_EQ(again.header.id, first.header.id);
  EXPECT_EQ(again.header.narration, "edited since");
  EXPECT_EQ(written_rows(), rows);
  EXPECT_EQ(text("SELECT last_seen_at FROM team_sessions WHERE id = ?1", {session}), seen);
}

TEST_F(VoucherCreation, ATeamReplayIsRefusedForAnotherRequestTypeOrADeadSession) {
  const std::string session = team_session();
  VoucherDraft d = journal(500, "RECEIPT");
  d.team_context = team(session);
  post(d);
  const int64_t rows = written_rows();
  // A sales request that reuses a receipt's key must not get the receipt back.
  VoucherDraft sale = journal(500, "SALES");
  sale.team_context = team(session);
  // The key is tied to the request type stored with it, here RECEIPT, and a mismatch is refused
  // before anything is written.
  EXPECT_EQ(refusal(sale), "Idempotency key was already used for a different request");
  // The session is checked before the replay: a revoked session replays nothing.
  exec("UPDATE team_sessions SET revoked_at = '2024-06-01T00:00:00+00:00' WHERE id = ?1", {session});
  // The same draft would have been replayed a moment ago. With the session revoked, a known key
  // gives no access to the voucher.
  EXPECT_EQ(refusal(d), "AUTH_REQUIRED");
  // So is one of another device.
  VoucherDraft other = d;
  // The session belongs to dev-2 while the context says dev-1, so the two do not match.
  other.team_context = team(team_session("dev-2"));
  EXPECT_EQ(refusal(other), "AUTH_REQUIRED");
  EXPECT_EQ(written_rows(), rows);
}

// ---- failures at every write step ----

TEST_F(VoucherCreation, APostingFailingAtAnyStepLeavesNoRowAndNoUsedNumber) {
  post(stock("PURCHASE_IN", 10000));  // stock for the sale; its own number is STJ/...
  const int64_t baseline = written_rows();
  const std::string session = team_session();
  // Each call makes a new key, so no attempt can be answered as a replay of an earlier one.
  const auto draft = [&] {
    VoucherDraft d = journal(2000, "SALES");
    d.inventory_lines = {{pen, Quantity(1000), Money(2000), Money(0)}};
    d.movements = {{pen, "SALE_OUT", Quantity(1000)}};
    d.team_context = team(session, new_uuid_v4());
    return d;
  };
  // A temporary trigger on this connection fails one write at a time.
  const std::pair<const char*, const char*> steps[] = {
      {"vouchers row", "INSERT ON main.vouchers"},
      {"entries", "INSERT ON main.voucher_entries"},
      {"inventory lines", "INSERT ON main.voucher_inventory_lines"},
      {"movements", "INSERT ON main.inventory_movements"},
      {"audit row", "INSERT ON main.audit_log"},
      {"idempotency record", "INSERT ON main.team_idempotency_requests"},
      {"session touch", "UPDATE ON main.team_sessions"},
  };
  for (const auto& [step, event] : steps) {
    // RAISE(ABORT) makes the chosen statement fail as a database error would. The trigger is
    // temporary, so it exists on this connection only and does not enter the company file.
    ASSERT_TRUE(conn.exec_script(std::string("CREATE TEMP TRIGGER inject BEFORE ") + event +
                                 " BEGIN SELECT RAISE(ABORT, 'injected'); END"));
    EXPECT_FALSE(create_voucher(conn, scope(), draft()).has_value()) << step;
    // Has to go before the next round, which creates a trigger of the same name, and before the
    // final posting, which must succeed.
    ASSERT_TRUE(conn.exec_script("DROP TRIGGER temp.inject"));
    EXPECT_EQ(written_rows(), baseline) << step;
  }
  // The hook is the one step that fails without a database error, so it is tested apart from the
  // triggers.
  auto hook_fails = create_voucher_with_invoice_hook(
      conn, scope(), draft(), std::nullopt,
      [](const db::Connection&, const Voucher&) -> Status { return validation_error("hook refused"); });
  EXPECT_EQ(hook_fails.error().message(), "hook refused");
  EXPECT_EQ(written_rows(), baseline);
  // The number no failure used is the next one handed out.
  EXPECT_EQ(post(draft()).header.voucher_number, "SAL/24-25/00001");
}

// ---- two writers ----

TEST_F(VoucherCreation, TwoConnectionsPostingAtOnceBothSucceedWithGapFreeNumbers) {
  constexpr int kEach = 25;
  // Each thread writes to its own slot and the slots are read after both joins, so no lock is
  // needed.
  std::vector<std::string> numbers[2];
  std::string failures[2];
  auto writer = [&](int w) {
    // Every writer opens its own connection to the same file, so the two compete for SQLite's
    // write lock as separate processes would.
    auto c = db::Connection::open_configured(app.company_file(company_id), db::kOpenReadWrite);
    if (!c) {
      failures[w] = c.error().debug();
      return;
    }
    for (int i = 0; i < kEach; ++i) {
      auto v = create_voucher(*c, scope(), journal(100 + i));
      if (!v) {
        // The failure is kept as text and checked on the main thread; the writer stops at its
        // first error.
        failures[w] = v.error().debug();
        return;
      }
      numbers[w].push_back(v->header.voucher_number);
    }
  };
  std::thread a(writer, 0), b(writer, 1);
  a.join();
  b.join();
  EXPECT_EQ(failures[0], "");
  EXPECT_EQ(failures[1], "");
  // A set drops duplicates, so a number given out twice would leave fewer than 50 and the
  // comparison fails, just as it would for a gap.
  std::set<std::string> all(numbers[0].begin(), numbers[0].end());
  all.insert(numbers[1].begin(), numbers[1].end());
  std::set<std::string> expected;
  // Two writers with 25 vouchers each must use 1 to 50 between them; which writer got which number
  // does not matter.
  for (int i = 1; i <= 2 * kEach; ++i) expected.insert(*format_voucher_number("JRN", "2024-04-01", i));
  EXPECT_EQ(all, expected);
  // The counter ends at 50, so no number was taken and then dropped.
  EXPECT_EQ(count("SELECT last_number FROM voucher_sequences"), 2 * kEach);
}

}  // namespace
}  // namespace korva::testing
