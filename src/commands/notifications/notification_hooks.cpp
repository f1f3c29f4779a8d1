/*
 * Queues the notification jobs that follow a posted invoice, a posted note or a received payment.
 * Each hook loads the company's settings, reads the facts of the voucher and its party, builds a
 * JSON payload and passes both to enqueue_channels, which makes at most one job for WhatsApp and
 * one for e-mail. The payment hook does more: it works out what is left on each bill paid and
 * cancels the pending reminders of a bill that is settled. Jobs are only written to the database
 * here, with the current time as their schedule; nothing is sent.
 */
#include "commands/notifications/notification_hooks.h"

#include <nlohmann/json.hpp>

#include "commands/notifications/notification_settings.h"
#include "commands/notifications/notification_templates.h"
#include "core/money.h"
#include "core/money_text.h"
#include "core/timestamp.h"

namespace korva {

namespace {

// Only the first new bill the invoice raised is taken, in insertion order, so an invoice with
// several still gives one message per channel.
constexpr std::string_view kInvoiceBill =
    "SELECT id, party_ledger_id, bill_reference, bill_date, due_date, amount_paise FROM bill_allocations "
    "WHERE source_voucher_id = ?1 AND reference_type = 'NEW_REF' ORDER BY rowid LIMIT 1";
// The note's own facts: its party's entry (the one ledger of the note that
// is a party) carries the note's grand total.
constexpr std::string_view kNoteFacts =
    "SELECT v.voucher_number, v.voucher_date, e.ledger_id AS party_ledger_id, "
    "e.debit_paise + e.credit_paise AS amount_paise FROM vouchers v JOIN voucher_entries e ON e.voucher_id = v.id "
    "JOIN ledgers l ON l.id = e.ledger_id WHERE v.id = ?1 AND l.party_type <> 'NONE' ORDER BY e.line_order LIMIT 1";
constexpr std::string_view kVoucherNumber = "SELECT voucher_number FROM vouchers WHERE id = ?1";
constexpr std::string_view kVoucherDate = "SELECT voucher_date FROM vouchers WHERE id = ?1";
// The row order matters: it sets the order of the bill references in the message, and the first
// row supplies the party.
constexpr std::string_view kReceiptAllocations =
    "SELECT against_bill_id, party_ledger_id, amount_paise FROM bill_allocations WHERE source_voucher_id = ?1 "
    "ORDER BY rowid";
constexpr std::string_view kBillReferenceAmount =
    "SELECT bill_reference, amount_paise FROM bill_allocations WHERE id = ?1";
// SUM over no rows is NULL in SQL, so COALESCE makes a bill without settlements read as 0.
constexpr std::string_view kBillSettlements =
    "SELECT COALESCE(SUM(amount_paise), 0) FROM bill_allocations WHERE against_bill_id = ?1";
// Reminders are found by the bill's id in reference_id. Only PENDING ones change, so a job that
// has moved on to another status keeps it.
constexpr std::string_view kCancelReminders =
    "UPDATE notification_jobs SET status = 'CANCELLED', updated_at = ?1 WHERE company_id = ?2 AND reference_id = ?3 "
    "AND event_type IN ('PAYMENT_DUE', 'PAYMENT_OVERDUE') AND status = 'PENDING'";

constexpr std::string_view kAmountTooLarge = "Receipt amounts are too large";

// The bill an invoice raised. Its dates may be absent, and then go into the payload as empty text.
struct InvoiceBill {
  std::string id;
  std::string party_ledger_id;
  std::string bill_reference;
  std::optional<std::string> bill_date;
  std::optional<std::string> due_date;
  Money amount_paise;
};
KORVA_RECORD(InvoiceBill, FIELD(id), FIELD(party_ledger_id), FIELD(bill_reference), FIELD_OPTIONAL(bill_date),
             FIELD_OPTIONAL(due_date), FIELD(amount_paise))

struct NoteFacts {
  std::string voucher_number;
  std::string voucher_date;
  std::string party_ledger_id;
  Money amount_paise;
};
KORVA_RECORD(NoteFacts, FIELD(voucher_number), FIELD(voucher_date), FIELD(party_ledger_id), FIELD(amount_paise))

struct ReceiptAllocation {
  // Absent when the money is an advance that settles no bill.
  std::optional<std::string> against_bill_id;
  std::string party_ledger_id;
  Money amount_paise;
};
KORVA_RECORD(ReceiptAllocation, FIELD_OPTIONAL(against_bill_id), FIELD(party_ledger_id), FIELD(amount_paise))

struct BillReferenceAmount {
  std::string bill_reference;
  Money amount_paise;
};
KORVA_RECORD(BillReferenceAmount, FIELD(bill_reference), FIELD(amount_paise))

std::string text_or_empty(const std::optional<std::string>& text) { return text.value_or(""); }

}  // namespace

// Makes the jobs of one event, one per channel that both the company's switch and the party's own
// setting allow. All of them share the same payload and schedule. Returns the jobs inserted, which
// may be none.
Result<std::vector<NotificationJob>> enqueue_channels(const NotificationActor& actor, const db::Connection& conn,
                                                      const HookJobs& jobs, EventSwitches switches,
                                                      const PartyContact& contact, const nlohmann::json& payload,
                                                      const std::string& scheduled_at) {
  const std::string payload_json = payload.dump();
  std::vector<NotificationJob> made;
  const std::pair<std::string_view, bool> channels[] = {
      {"WHATSAPP", switches.whatsapp && contact.whatsapp_notifications_enabled},
      {"EMAIL", switches.email && contact.email_notifications_enabled}};
  for (const auto& [channel, allowed] : channels) {
    // A channel that is switched off leaves no trace, unlike one that is allowed but has no usable
    // recipient, which is recorded below as skipped.
    if (!allowed) continue;
    std::optional<std::string> recipient = resolve_notification_recipient(channel, contact);
    // Worked out before the recipient is moved into the job, since a moved-from optional still
    // counts as holding a value and cannot be relied on.
    const NotificationJobStatus status =
        recipient ? NotificationJobStatus::Pending : NotificationJobStatus::SkippedInvalidRecipient;
    NewNotificationJob job{jobs.company_id, jobs.event_type,        jobs.reference_id, jobs.voucher_id,
                           jobs.party_id,   std::string(channel),   std::move(recipient), scheduled_at,
                           status,          payload_json};
    auto inserted = TRY(enqueue_notification_job(actor, conn, job));
    // The insert can succeed without giving a job back, and such a channel is left out of the
    // result without an error.
    if (inserted) made.push_back(std::move(*inserted));
  }
  return made;
}

Result<std::vector<NotificationJob>> enqueue_invoice_posted_notifications(const NotificationActor& actor,
                                                                          const db::Connection& conn,
                                                                          std::string_view company_id,
                                                                          std::string_view invoice_id) {
  const CompanyNotificationSettings settings = TRY(load_notification_settings(conn, company_id));
  // Neither channel on (as most companies have it): nothing is queued, so the
  // bill, the party and the company's name are not read on every posting.
  const EventSwitches switches{settings.invoice_posted_whatsapp, settings.invoice_posted_email};
  if (!switches.whatsapp && !switches.email) return std::vector<NotificationJob>{};
  const auto bill = TRY(conn.query_opt<InvoiceBill>(kInvoiceBill, {invoice_id}));
  // An invoice that raised no new bill has no party or amount to report from here, so it queues
  // nothing and that is not an error.
  if (!bill) return std::vector<NotificationJob>{};
  const PartyContact contact = TRY(load_party_contact(conn, bill->party_ledger_id));
  const nlohmann::json payload = {{"company_name", load_company_name(actor, company_id)},
                                  {"customer_name", contact.name},
                                  {"invoice_number", bill->bill_reference},
                                  {"invoice_date", text_or_empty(bill->bill_date)},
                                  {"invoice_amount", format_paise_plain(bill->amount_paise)},
                                  {"due_date", text_or_empty(bill->due_date)}};
  // The job refers to the bill, not the invoice, with the invoice's id kept beside it as the
  // voucher. The note and receipt hooks use the voucher's id for both.
  const HookJobs jobs{std::string(company_id), "INVOICE_POSTED", bill->id, std::string(invoice_id),
                      bill->party_ledger_id};
  return enqueue_channels(actor, conn, jobs, switches, contact, payload, now_rfc3339());
}

Result<std::vector<NotificationJob>> enqueue_note_posted_notifications(const NotificationActor& actor,
                                                                       const db::Connection& conn,
                                                                       std::string_view company_id,
                                                                       std::string_view note_id,
                                                                       VoucherType note_type) {
  const CompanyNotificationSettings settings = TRY(load_notification_settings(conn, company_id));
  const EventSwitches switches{settings.credit_debit_note_whatsapp, settings.credit_debit_note_email};
  // Leaves before the note and its party are read when neither channel is on.
  if (!switches.whatsapp && !switches.email) return std::vector<NotificationJob>{};
  // Any type other than CreditNote is taken for a debit note, so callers must pass only the two
  // note types.
  const std::string event = note_type == VoucherType::CreditNote ? "CREDIT_NOTE_POSTED" : "DEBIT_NOTE_POSTED";
  const auto note = TRY(conn.query_opt<NoteFacts>(kNoteFacts, {note_id}));
  if (!note) return std::vector<NotificationJob>{};
  const PartyContact contact = TRY(load_party_contact(conn, note->party_ledger_id));
  // The payload reuses the invoice's keys: invoice_number and invoice_date hold the note's own
  // number and date, and customer_name holds the supplier's name for a debit note. There is no
  // due_date key.
  const nlohmann::json payload = {{"company_name", load_company_name(actor, company_id)},
                                  {"customer_name", contact.name},
                                  {"invoice_number", note->voucher_number},
                                  {"invoice_date", note->voucher_date},
                                  {"invoice_amount", format_paise_plain(note->amount_paise)}};
  const HookJobs jobs{std::string(company_id), event, std::string(note_id), std::string(note_id),
                      note->party_ledger_id};
  return enqueue_channels(actor, conn, jobs, switches, contact, payload, now_rfc3339());
}

Result<std::vector<NotificationJob>> enqueue_payment_received_notifications(const NotificationActor& actor,
                                                                           const db::Connection& conn,
                                                                           std::string_view company_id,
                                                                           std::string_view receipt_id) {
  // Unlike the invoice and note hooks, this one does not leave early when both channels are off,
  // because the loop below also cancels the reminders of settled bills, which does not depend on
  // these settings.
  const CompanyNotificationSettings settings = TRY(load_notification_settings(conn, company_id));
  const auto number = conn.query_text(kVoucherNumber, {receipt_id});
  if (!number) return std::vector<NotificationJob>{};
  const auto date = conn.query_text(kVoucherDate, {receipt_id});
  const auto rows = TRY(conn.query_all<ReceiptAllocation>(kReceiptAllocations, {receipt_id}));
  // Without allocations there is neither a party nor an amount to report.
  if (rows.empty()) return std::vector<NotificationJob>{};

  // The amount received covers every allocation, advances included.
  MoneySum received;
  for (const ReceiptAllocation& row : rows) received += row.amount_paise;
  const Money amount_received = TRY(received.total(kAmountTooLarge));
  const PartyContact contact = TRY(load_party_contact(conn, rows.front().party_ledger_id));
  const std::string company_name = load_company_name(actor, company_id);

  // One entry per allocation against a bill, holding what the message needs: the reference and the
  // balance after this receipt.
  struct PaidBill {
    std::string reference;
    Money remaining;
  };
  std::vector<PaidBill> paid;
  MoneySum advance;
  for (const ReceiptAllocation& row : rows) {
    // Advances are kept apart, since they name no bill and decide below whether the receipt counts
    // as a partial payment.
    if (!row.against_bill_id) {
      advance += row.amount_paise;
      continue;
    }
    const std::string& bill_id = *row.against_bill_id;
    const auto bill = TRY(conn.query_one<BillReferenceAmount>(kBillReferenceAmount, {bill_id}));
    // This receipt's own allocations are among the settlements already.
    const Money settled(TRY(conn.query_i64(kBillSettlements, {bill_id})));
    // A bill of 118000 paise with 100000 settled in all leaves 18000. The subtraction is checked,
    // so an overflow ends the hook with an error.
    Money remaining = TRY(checked_sub(bill.amount_paise, settled, kAmountTooLarge));
    // An overpaid bill counts as 0, so its surplus does not hide what another bill still owes:
    // balances of -500 and 2000 are reported as 2000. This branch also runs when the bill is
    // settled exactly.
    if (remaining <= Money(0)) {
      remaining = Money(0);
      TRY(cancel_pending_payment_reminders(actor, conn, company_id, bill_id));
    }
    paid.push_back({bill.bill_reference, remaining});
  }

  std::string event = "PAYMENT_RECEIVED";
  std::string invoice_number;
  MoneySum remaining;
  // Joins the references as "A-1, A-2" and adds up the balances that are left.
  for (const PaidBill& bill : paid) {
    if (!invoice_number.empty()) invoice_number += ", ";
    invoice_number += bill.reference;
    remaining += bill.remaining;
  }
  // A receipt made up only of advances has an empty invoice_number and a remaining balance of 0.
  if (paid.empty()) event = "ADVANCE_PAYMENT_RECEIVED";
  // An advance beside a single bill makes the receipt a payment, not a part of one.
  if (paid.size() == 1 && TRY(advance.total(kAmountTooLarge)) == Money(0) && paid.front().remaining != Money(0))
    event = "PARTIAL_PAYMENT_RECEIVED";

  // The invoice_date key carries the receipt's own date, or empty text when none was read, as the
  // bills paid can have different dates.
  const nlohmann::json payload = {{"company_name", company_name},
                                  {"customer_name", contact.name},
                                  {"invoice_number", invoice_number},
                                  {"invoice_date", date ? *date : std::string()},
                                  {"receipt_number", *number},
                                  {"amount_received", format_paise_plain(amount_received)},
                                  {"remaining_balance", format_paise_plain(TRY(remaining.total(kAmountTooLarge)))}};
  const HookJobs jobs{std::string(company_id), event, std::string(receipt_id), std::string(receipt_id),
                      rows.front().party_ledger_id};
  // The channel switches take effect only at this point, after the reminders have been dealt with.
  return enqueue_channels(actor, conn, jobs, {settings.payment_received_whatsapp, settings.payment_received_email},
                          contact, payload, now_rfc3339());
}

// Cancels the due and overdue reminders still pending for one bill and returns how many there
// were. Calling it again for the same bill finds none pending and changes nothing.
Result<int64_t> cancel_pending_payment_reminders(const NotificationActor& actor, const db::Connection& conn,
                                                 std::string_view company_id, std::string_view bill_id) {
  const std::string now = now_rfc3339();
  // The update and its audit record share one transaction, so a failed audit write does not leave
  // reminders cancelled without a record.
  return db::in_transaction(conn, [&]() -> Result<int64_t> {
    const int64_t cancelled = TRY(conn.execute(kCancelReminders, {now, company_id, bill_id}));
    // The audit entry is written only when something was cancelled, and one entry stands for all
    // the reminders of the bill.
    if (cancelled > 0)
      TRY_OK(write_notification_audit(actor, conn, company_id, bill_id, "NOTIFICATION_CANCELLED",
                                      "Pending reminders cancelled \u2014 invoice fully settled"));
    return cancelled;
  });
}

}  // namespace korva
