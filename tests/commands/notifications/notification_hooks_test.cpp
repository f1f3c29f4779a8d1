// The posting hooks through the dispatcher: a posted invoice's jobs per
// channel and party flag, drafts making none; the receipt cases with their
// reminder cancellations; the notes' own facts; a failing hook leaving the
// posting as it is; and the receipt hook on the Team Mode server's thread.
#include "commands/notifications/notification_hooks.h"

#include <gtest/gtest.h>

#include "commands/sales/note.h"
#include "engine/engine_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Runs the notification hooks both through the commands that post vouchers and by direct calls,
// then reads notification_jobs and audit_log back. The two parties are set up as opposites: Ravi
// has a phone but no e-mail, Kumar an e-mail but no phone, so one posting with both channels on
// shows a usable recipient and a skipped one side by side.
class NotificationHooks : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The same state as the place of supply in the invoice and note inputs below.
    app.exec("UPDATE companies SET state = 'Maharashtra' WHERE id = ?1", {company_id});
    ravi = add_ledger("Ravi Stores");
    exec("UPDATE ledgers SET phone = '0 9876543210' WHERE id = ?1", {ravi});
    kumar = add_ledger("Kumar Traders", "Sundry Creditors", "SUPPLIER");
    exec("UPDATE ledgers SET email = 'Kumar@Traders.in' WHERE id = ?1", {kumar});
    bank = add_ledger("HDFC Current", "Bank Accounts", "NONE");
    widget = add_item("Widget", 100000);
  }

  // Every switch of `on` turned on, the rest at their defaults.
  void switch_on(std::initializer_list<std::string> on, const std::string& whatsapp_mode = "MOCK") {
    // Reads the settings and sends them back whole with the changes, so a switch not named here
    // goes back with the value just read. A second call in one test therefore adds to the first,
    // while whatsapp_mode is set afresh each time.
    json in = app.ok("get_notification_settings", {{"companyId", company_id}});
    in["whatsapp_mode"] = whatsapp_mode;
    for (const std::string& key : on) in[key] = true;
    app.ok("update_notification_settings", {{"input", in}});
  }

  // Quantities are in thousandths and rates in paise: 2.5 x 199.99 = 499.975, which with 18% tax
  // is about 589.97 and is rounded to the 590.00 the tests expect. Changing either number changes
  // that amount, and with it the 59000 paise receipt that settles the bill.
  json post_invoice(const std::string& status = "POSTED") {
    return ok("create_sales_invoice",
              {{"input",
                {{"financial_year_id", year_id},
                 {"voucher_date", "2024-05-10"},
                 {"customer_ledger_id", ravi},
                 {"place_of_supply", "Maharashtra"},
                 {"status", status},
                 {"lines", {{{"item_id", widget}, {"quantity_scaled", 2500}, {"rate_paise", 19999}}}}}}});
  }
  // Money in from Ravi: the bank is debited and Ravi credited with the same amount, so the voucher
  // balances. The allocations say which bills the amount goes to; the callers pass ones that add
  // up to `paise`.
  json receipt(int64_t paise, json allocations) {
    return ok("create_simple_voucher",
              {{"input",
                {{"voucher_type", "RECEIPT"},
                 {"financial_year_id", year_id},
                 {"voucher_date", "2024-05-20"},
                 {"entries",
                  {{{"ledger_id", bank}, {"debit_paise", paise}, {"credit_paise", 0}},
                   {{"ledger_id", ravi}, {"debit_paise", 0}, {"credit_paise", paise}}}},
                 {"allocations", std::move(allocations)}}}});
  }
  // Takes the id of the bill_allocations row, not the id of the invoice voucher that opened the
  // bill.
  static json against(const std::string& bill, int64_t paise) {
    return {{"against_bill_id", bill}, {"amount_paise", paise}};
  }

  // An open bill of Ravi's, planted as rows, with a PENDING reminder of each
  // kind and a CLAIMED one that no receipt may touch.
  std::string bill(const std::string& number, int64_t amount) {
    const std::string invoice = add_voucher("SALES", number, "2024-05-01");
    // Puts the planted voucher in the fixture's own financial year, the one the receipts are
    // posted in.
    exec("UPDATE vouchers SET financial_year_id = ?1 WHERE id = ?2", {year_id, invoice});
    add_entry(invoice, ravi, amount, 0);
    add_entry(invoice, sales, 0, amount, std::nullopt, 1);
    // This is the bill's id and the value returned. The reminders carry it as their reference_id
    // and receipts name it as against_bill_id, which is how a settled bill leads to its reminders.
    const std::string id = new_uuid_v4();
    exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date,"
         " source_voucher_id, amount_paise, created_at) VALUES (?1, ?2, ?3, 'NEW_REF', ?4, '2024-05-01', ?5, ?6, ?7)",
         {id, company_id, ravi, number, invoice, amount, now_rfc3339()});
    // The order here is the order reminders() returns, so a settled bill reads CANCELLED,
    // CANCELLED, CLAIMED and an open one PENDING, PENDING, CLAIMED.
    const struct {
      const char* event;
      const char* status;
      const char* day;
    } reminders[] = {{"PAYMENT_DUE", "PENDING", "2024-05-25"},
                     {"PAYMENT_OVERDUE", "PENDING", "2024-06-05"},
                     {"PAYMENT_OVERDUE", "CLAIMED", "2024-06-06"}};
    // The fresh id doubles as the idempotency key, so no two planted reminders share a key, even
    // the two PAYMENT_OVERDUE ones of the same bill. The scheduled day also fills the created and
    // updated times.
    for (const auto& r : reminders)
      exec("INSERT INTO notification_jobs (id, company_id, event_type, reference_id, channel, status, scheduled_at, "
           "payload_json, idempotency_key, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'WHATSAPP', ?5, ?6, '{}', "
           "?1, ?6, ?6)",
           {new_uuid_v4(), company_id, std::string(r.event), id, std::string(r.status), std::string(r.day)});
    return id;
  }
  // The statuses of a bill's reminders, in the order planted.
  std::vector<std::string> reminders(const std::string& bill_id) {
    std::vector<std::string> out;
    // The aggregate gives one row even when nothing matches, with the text [], so the optional can
    // be read without a check and a bill without reminders comes back as an empty list.
    for (const json& s : json::parse(*text("SELECT json_group_array(status) FROM (SELECT status FROM "
                                           "notification_jobs WHERE reference_id = ?1 ORDER BY rowid)",
                                           {bill_id})))
      out.push_back(s);
    return out;
  }

  // The jobs of a voucher as [event, channel, status, recipient, payload], in the order made.
  json jobs_of(const std::string& voucher_id) {
    json out = json::parse(*text(
        "SELECT json_group_array(json_array(event_type, channel, status, recipient, payload_json)) FROM (SELECT * "
        "FROM notification_jobs WHERE voucher_id = ?1 ORDER BY rowid)",
        {voucher_id}));
    // The payload column holds JSON as text and arrives here as a string. Parsing it lets the
    // tests compare it by value, so the order of its keys does not matter.
    for (json& j : out) j[4] = json::parse(j[4].get<std::string>());
    return out;
  }
  int64_t jobs() { return count("SELECT COUNT(*) FROM notification_jobs"); }

  std::string ravi, kumar, bank, widget;
};

// ---- invoices ----

TEST_F(NotificationHooks, APostedInvoiceQueuesOneJobPerAllowedChannel) {
  switch_on({"invoice_posted_whatsapp", "invoice_posted_email"}, "DISABLED");
  // Gives the bill its due date: 2024-05-10 plus 30 days is 2024-06-09, the due_date expected in
  // the payload.
  exec("UPDATE ledgers SET credit_days = 30 WHERE id = ?1", {ravi});
  const json v = post_invoice();
  const json payload = {{"company_name", "Acme Traders"}, {"customer_name", "Ravi Stores"},
                        {"invoice_number", v["voucher_number"]}, {"invoice_date", "2024-05-10"},
                        {"invoice_amount", "590.00"},           {"due_date", "2024-06-09"}};
  // The WhatsApp channel is DISABLED and still gets its job; Ravi has no e-mail.
  EXPECT_EQ(jobs_of(v["id"]), (json{{"INVOICE_POSTED", "WHATSAPP", "PENDING", "9876543210", payload},
                                   {"INVOICE_POSTED", "EMAIL", "SKIPPED_INVALID_RECIPIENT", nullptr, payload}}));
  // An invoice job refers to the bill, not to the voucher; the voucher is held apart in
  // voucher_id. The planted reminders refer to their bill in the same way.
  EXPECT_EQ(text("SELECT DISTINCT reference_id FROM notification_jobs"), v["bill_id"]);
  const std::string bill_id = v["bill_id"];
  // Keeps just the notification rows, so that audit rows written for other entities do not enter
  // the comparison. Both jobs are audited as queued, the skipped e-mail one included.
  std::vector<AuditRow> queued;
  for (const AuditRow& r : audit_rows())
    if (r.entity_type == "NOTIFICATION") queued.push_back(r);
  EXPECT_EQ(queued, (std::vector<AuditRow>{
                        {"NOTIFICATION", bill_id, "NOTIFICATION_QUEUED", "INVOICE_POSTED via WHATSAPP", "asha"},
                        {"NOTIFICATION", bill_id, "NOTIFICATION_QUEUED", "INVOICE_POSTED via EMAIL", "asha"}}));
}

TEST_F(NotificationHooks, ThePartyFlagsTheSwitchesAndDraftsDecideWhatIsQueued) {
  switch_on({"invoice_posted_whatsapp", "invoice_posted_email"});
  // Both switches are on and Ravi's flags are untouched, so the draft status alone accounts for
  // the count of 0.
  post_invoice("DRAFT");
  EXPECT_EQ(jobs(), 0);
  // A party flag turned off means no job row for that channel at all. That differs from a missing
  // address, which still gives a row with the status SKIPPED_INVALID_RECIPIENT.
  exec("UPDATE ledgers SET whatsapp_notifications_enabled = 0 WHERE id = ?1", {ravi});
  const json v = post_invoice();
  ASSERT_EQ(jobs_of(v["id"]).size(), 1u);
  EXPECT_EQ(jobs_of(v["id"])[0][1], "EMAIL");
  // Nothing asked for: nothing made.
  exec("UPDATE ledgers SET email_notifications_enabled = 0 WHERE id = ?1", {ravi});
  EXPECT_TRUE(jobs_of(post_invoice()["id"]).empty());
}

TEST_F(NotificationHooks, AnInvoiceBillGivesItsAmountAsMoneyTextAndAMissingDueDateAsEmpty) {
  switch_on({"invoice_posted_whatsapp"});
  // The voucher has a date but its bill has neither a bill date nor a due date. The empty
  // invoice_date below thus shows that the hook takes the date from the bill and does not fall
  // back on the voucher's. The amount of 100050 paise must come out as 1000.50.
  const std::string invoice = add_voucher("SALES", "INV/9", "2024-05-01");
  exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date,"
       " source_voucher_id, amount_paise, created_at) VALUES ('b9', ?1, ?2, 'NEW_REF', 'INV/9', NULL, ?3, 100050, ?4)",
       {company_id, ravi, invoice, now_rfc3339()});
  // Called directly because the invoice was planted as rows, so no command has run the hook for
  // it. The result lists the jobs made by this call, which is why the repeat further down succeeds
  // with an empty list.
  const auto made = enqueue_invoice_posted_notifications(NotificationActor::command_thread(app.state()), conn,
                                                         company_id, invoice);
  ASSERT_TRUE(made.has_value()) << made.error().message();
  ASSERT_EQ(made->size(), 1u);
  const json payload = jobs_of(invoice)[0][4];
  EXPECT_EQ(payload["invoice_amount"], "1000.50");
  EXPECT_EQ(payload["due_date"], "");
  EXPECT_EQ(payload["invoice_date"], "");
  // Called again: the cause has its job already.
  EXPECT_TRUE(enqueue_invoice_posted_notifications(NotificationActor::command_thread(app.state()), conn, company_id,
                                                   invoice)
                  ->empty());
}

TEST_F(NotificationHooks, AFailingHookLeavesThePostingAsItIs) {
  switch_on({"invoice_posted_whatsapp", "payment_received_whatsapp"});
  // Makes each insert into notification_jobs fail while leaving the other tables writable, so the
  // hook fails but the voucher and its bill can still be stored.
  exec("CREATE TRIGGER outbox_down BEFORE INSERT ON notification_jobs BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  const json v = post_invoice();
  EXPECT_EQ(v["status"], "POSTED");
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id = ?1 AND status = 'POSTED'", {v["id"].get<std::string>()}),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations WHERE source_voucher_id = ?1", {v["id"].get<std::string>()}),
            1);
  // Pays the invoice's whole 590.00, so this one receipt meets the broken table with a fully
  // settled bill.
  const json r = receipt(59000, {against(v["bill_id"], 59000)});
  EXPECT_EQ(r["status"], "POSTED");
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations WHERE source_voucher_id = ?1", {r["id"].get<std::string>()}),
            1);
  EXPECT_EQ(jobs(), 0);
  // The audit row stands or falls with its job: no job was stored, so no notification may be
  // recorded as queued.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE entity_type = 'NOTIFICATION'"), 0);
  // The same replies as without the hook's failure, apart from the new ids and numbers.
  exec("DROP TRIGGER outbox_down");
  const json again = post_invoice();
  // The voucher number is left out because it differs between two invoices. The balance due is
  // comparable although the first invoice has since been paid, because `v` is the reply taken at
  // posting.
  for (const char* key : {"status", "grand_total_paise", "balance_due_paise", "entries"}) {
    json a = v[key], b = again[key];
    // Among these keys the entries are the array; each line has an id of its own, so the ids are
    // dropped from both copies before comparing.
    if (a.is_array())
      for (size_t i = 0; i < a.size(); ++i) a[i].erase("id"), b[i].erase("id");
    EXPECT_EQ(a, b) << key;
  }
}

// ---- receipts ----

TEST_F(NotificationHooks, ReceiptsPickTheirEventAndCancelTheRemindersOfSettledBills) {
  switch_on({"payment_received_whatsapp"});
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, int64_t>> bills;  // number, amount
    std::vector<std::pair<int, int64_t>> paid;           // bill index (-1: advance), amount
    std::string event, invoice_number, received, remaining;
    std::vector<bool> cancelled;  // per bill
  };
  // The partial event is expected when one bill is paid in part and nothing else is on the
  // receipt. Two bills, or a bill with an advance, give PAYMENT_RECEIVED even if something stays
  // open. Two bills: 300.00 + 500.00 - 500.00 leaves 300.00. With the advance: 500.00 is received,
  // but just 400.00 goes to the bill, so 600.00 - 400.00 leaves 200.00.
  const Case cases[] = {
      {"one bill in full", {{"A/1", 60000}}, {{0, 60000}}, "PAYMENT_RECEIVED", "A/1", "600.00", "0.00", {true}},
      {"part of one bill", {{"B/1", 60000}}, {{0, 20000}}, "PARTIAL_PAYMENT_RECEIVED", "B/1", "200.00", "400.00",
       {false}},
      {"two bills, one settled", {{"C/1", 30000}, {"C/2", 50000}}, {{0, 30000}, {1, 20000}}, "PAYMENT_RECEIVED",
       "C/1, C/2", "500.00", "300.00", {true, false}},
      {"one bill and an advance", {{"D/1", 60000}}, {{0, 40000}, {-1, 10000}}, "PAYMENT_RECEIVED", "D/1", "500.00",
       "200.00", {false}},
      {"on account", {}, {{-1, 10050}}, "ADVANCE_PAYMENT_RECEIVED", "", "100.50", "0.00", {}},
  };
  // All cases share one company, so B/1, C/2 and D/1 stay partly open while later cases run. The
  // remaining balance must therefore cover the bills named on the receipt and not all that Ravi
  // owes: the last case expects 0.00 despite those open bills.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> ids;
    for (const auto& [number, amount] : c.bills) ids.push_back(bill(number, amount));
    json allocations = json::array();
    int64_t total = 0;
    for (const auto& [index, amount] : c.paid) {
      // An index of -1 stands for money without a bill, sent with a null bill id and the type
      // ADVANCE. Any other index picks from the bills planted for this case.
      allocations.push_back(index < 0 ? json{{"against_bill_id", nullptr}, {"amount_paise", amount},
                                             {"unmatched_reference_type", "ADVANCE"}}
                                      : against(ids[index], amount));
      total += amount;
    }
    const json r = receipt(total, allocations);
    const json made = jobs_of(r["id"]);
    // One job, since WhatsApp is the one receipt switch turned on.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0][0], c.event);
    // invoice_date carries the receipt's own date, 2024-05-20, not the 2024-05-01 of the bills.
    EXPECT_EQ(made[0][4], (json{{"company_name", "Acme Traders"},
                                {"customer_name", "Ravi Stores"},
                                {"invoice_number", c.invoice_number},
                                {"invoice_date", "2024-05-20"},
                                {"receipt_number", r["voucher_number"]},
                                {"amount_received", c.received},
                                {"remaining_balance", c.remaining}}));
    // A receipt job refers to the receipt itself, as one receipt may cover several bills or none.
    EXPECT_EQ(text("SELECT reference_id FROM notification_jobs WHERE voucher_id = ?1", {r["id"].get<std::string>()}),
              r["id"]);
    // Settling a bill cancels both kinds of PENDING reminder and leaves the CLAIMED one alone; a
    // part payment leaves all three as they were.
    for (size_t i = 0; i < ids.size(); ++i) {
      const std::string pending = c.cancelled[i] ? "CANCELLED" : "PENDING";
      EXPECT_EQ(reminders(ids[i]), (std::vector<std::string>{pending, pending, "CLAIMED"})) << c.bills[i].first;
    }
  }
  // One audit row per settled bill, whatever the number of reminders.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'NOTIFICATION_CANCELLED' AND summary = "
                  "'Pending reminders cancelled \u2014 invoice fully settled'"),
            2);
}

// Cancelling reminders does not hang on the switches. No switch is turned on here, so no receipt
// job is made, yet the settled bill's pending reminders must still go. The LIKE pattern counts
// receipt jobs and passes over the planted reminders.
TEST_F(NotificationHooks, WithEverySwitchOffASettledBillStillLosesItsReminders) {
  const std::string settled = bill("E/1", 10000);
  receipt(10000, {against(settled, 10000)});
  EXPECT_EQ(count("SELECT COUNT(*) FROM notification_jobs WHERE event_type LIKE '%RECEIVED'"), 0);
  EXPECT_EQ(reminders(settled), (std::vector<std::string>{"CANCELLED", "CANCELLED", "CLAIMED"}));
}

TEST_F(NotificationHooks, OnTheTeamThreadTheReceiptHookNamesTheTeamUser) {
  switch_on({"payment_received_whatsapp"});
  const std::string open = bill("T/1", 10000);
  // The receipt as rows, then the hook as the Team Mode server calls it.
  const std::string r = add_voucher("RECEIPT", "RCT/T/1", "2024-05-21");
  exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, "
       "source_voucher_id, against_bill_id, amount_paise, created_at) VALUES ('a1', ?1, ?2, 'AGAINST_REF', 'T/1', "
       "?3, ?4, 10000, ?5)",
       {company_id, ravi, r, open, now_rfc3339()});
  // With no one logged in, the name in the audit rows can come only from the actor passed to the
  // hook.
  app.log_out();
  // This actor is built from the path of the master database and a user name instead of the
  // application state. The company name in the payload shows that the hook still reaches the
  // master data that way.
  const auto made = enqueue_payment_received_notifications(
      NotificationActor::team_thread(app.paths().master_db, "meena"), conn, company_id, r);
  ASSERT_TRUE(made.has_value()) << made.error().message();
  ASSERT_EQ(made->size(), 1u);
  EXPECT_EQ(jobs_of(r)[0][4]["company_name"], "Acme Traders");
  const std::vector<AuditRow> rows = audit_rows();
  ASSERT_GE(rows.size(), 2u);
  // The order is part of the check: the cancellation is written first and names the bill, then the
  // queued job is written and names the receipt.
  EXPECT_EQ(rows[rows.size() - 2],
            (AuditRow{"NOTIFICATION", open, "NOTIFICATION_CANCELLED",
                      "Pending reminders cancelled \u2014 invoice fully settled", "meena"}));
  EXPECT_EQ(rows.back(), (AuditRow{"NOTIFICATION", r, "NOTIFICATION_QUEUED", "PAYMENT_RECEIVED via WHATSAPP", "meena"}));
}

// ---- notes ----

TEST_F(NotificationHooks, NotesQueueTheirOwnNumberDateAndTotal) {
  app.exec("UPDATE companies SET gstin = '27AAAAA0000A1Z5' WHERE id = ?1", {company_id});
  // Both note switches off: the hook returns before reading the note, so
  // even a note it could not read makes no error.
  const NotificationActor actor = NotificationActor::command_thread(app.state());
  // Takes away a table the hook needs to read a note. With the switches off the call must still
  // succeed; with one switch on the same call must fail, which shows that the early return and not
  // luck made the first one pass.
  exec("ALTER TABLE voucher_entries RENAME TO entries_away");
  EXPECT_TRUE(enqueue_note_posted_notifications(actor, conn, company_id, "n-1", VoucherType::CreditNote).has_value());
  switch_on({"credit_debit_note_email"});
  EXPECT_FALSE(enqueue_note_posted_notifications(actor, conn, company_id, "n-1", VoucherType::CreditNote).has_value());
  // Put back before the notes below are posted, since they write their lines to this table.
  exec("ALTER TABLE entries_away RENAME TO voucher_entries");
  switch_on({"credit_debit_note_whatsapp", "credit_debit_note_email"});

  // One unit at 100.00, which with 18% tax gives the 118.00 expected in both payloads.
  const json line = {{"item_id", widget}, {"quantity_scaled", 1000}, {"rate_paise", 10000}};
  auto note_input = [&](const char* party_key, const std::string& party) {
    return json{{"input",
                 {{"financial_year_id", year_id},
                  {"voucher_date", "2024-05-12"},
                  {party_key, party},
                  {"place_of_supply", "Maharashtra"},
                  {"status", "POSTED"},
                  {"lines", {line}}}}};
  };

  const json c = ok("create_credit_note", note_input("customer_ledger_id", ravi));
  const json d = ok("create_debit_note", note_input("supplier_ledger_id", kumar));
  // Unlike an invoice payload this one has no due_date. customer_name holds the party whatever its
  // side, so for the debit note it is the supplier Kumar.
  const auto payload = [](const json& note, const char* party) {
    return json{{"company_name", "Acme Traders"},         {"customer_name", party},
                {"invoice_number", note["voucher_number"]}, {"invoice_date", "2024-05-12"},
                {"invoice_amount", "118.00"}};
  };
  EXPECT_EQ(c["grand_total_paise"], 11800);
  // The two notes mirror each other: Ravi can be reached by WhatsApp and Kumar by e-mail, and each
  // still gets a skipped row for the other channel.
  EXPECT_EQ(jobs_of(c["id"]),
            (json{{"CREDIT_NOTE_POSTED", "WHATSAPP", "PENDING", "9876543210", payload(c, "Ravi Stores")},
                  {"CREDIT_NOTE_POSTED", "EMAIL", "SKIPPED_INVALID_RECIPIENT", nullptr, payload(c, "Ravi Stores")}}));
  EXPECT_EQ(jobs_of(d["id"]),
            (json{{"DEBIT_NOTE_POSTED", "WHATSAPP", "SKIPPED_INVALID_RECIPIENT", nullptr, payload(d, "Kumar Traders")},
                  {"DEBIT_NOTE_POSTED", "EMAIL", "PENDING", "kumar@traders.in", payload(d, "Kumar Traders")}}));
  // A note job refers to the note itself, where an invoice job refers to its bill.
  EXPECT_EQ(text("SELECT DISTINCT reference_id FROM notification_jobs WHERE voucher_id = ?1",
                 {c["id"].get<std::string>()}),
            c["id"]);
  EXPECT_EQ(text("SELECT DISTINCT party_id FROM notification_jobs WHERE voucher_id = ?1", {d["id"].get<std::string>()}),
            kumar);
}

}  // namespace
}  // namespace korva::testing
