// The producers of notification jobs at posting time: a posted sales
// invoice, a posted credit or debit note and a posted receipt each queue
// their message for WhatsApp and then e-mail, where the company's switch for
// the event and channel and the party's own flag for the channel are on. The
// channel modes are not consulted: the run of due notifications decides what
// a DISABLED channel's job becomes.
//
// Invariants kept here:
// - A hook only adds: its jobs and its reminder cancellations are kept when
//   a later step fails, and its callers drop its result, so a posting never
//   depends on its messages.
// - A receipt that settles a bill cancels that bill's PENDING payment
//   reminders whatever the switches say.
// - A note's facts come from the note itself (its party entry, number, date
//   and total): the note commands record no bill for a note.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "commands/notifications/notification_queue.h"
#include "engine/voucher_records.h"

namespace korva {

// The company's switches of one event, WhatsApp then e-mail.
struct EventSwitches {
  bool whatsapp = false;
  bool email = false;
};

// What the jobs of one cause share; the channels differ only in recipient.
struct HookJobs {
  std::string company_id;
  std::string event_type;
  std::string reference_id;
  std::optional<std::string> voucher_id;
  std::string party_id;
};

// Queues the cause's job on WhatsApp and then e-mail where the event's
// switch and the party's own flag for the channel are on; a party without a
// usable detail for a channel gets a SKIPPED_INVALID_RECIPIENT job. Returns
// the jobs actually inserted.
Result<std::vector<NotificationJob>> enqueue_channels(const NotificationActor& actor, const db::Connection& conn,
                                                      const HookJobs& jobs, EventSwitches switches,
                                                      const PartyContact& contact, const nlohmann::json& payload,
                                                      const std::string& scheduled_at);

// Each returns the jobs actually inserted, in channel order.
Result<std::vector<NotificationJob>> enqueue_invoice_posted_notifications(const NotificationActor& actor,
                                                                          const db::Connection& company,
                                                                          std::string_view company_id,
                                                                          std::string_view invoice_id);
// `note_type` CREDIT_NOTE or DEBIT_NOTE.
Result<std::vector<NotificationJob>> enqueue_note_posted_notifications(const NotificationActor& actor,
                                                                       const db::Connection& company,
                                                                       std::string_view company_id,
                                                                       std::string_view note_id,
                                                                       VoucherType note_type);
Result<std::vector<NotificationJob>> enqueue_payment_received_notifications(const NotificationActor& actor,
                                                                           const db::Connection& company,
                                                                           std::string_view company_id,
                                                                           std::string_view receipt_id);

// Cancels the bill's PENDING PAYMENT_DUE and PAYMENT_OVERDUE jobs; returns
// how many, with one audit row when any.
Result<int64_t> cancel_pending_payment_reminders(const NotificationActor& actor, const db::Connection& company,
                                                 std::string_view company_id, std::string_view bill_id);

}  // namespace korva
