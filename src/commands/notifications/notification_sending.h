// Sending customer notifications: the providers a channel's mode selects,
// one attempt at one claimed job, the manual retry of a failed job and the
// run that schedules payment reminders and sends every due job. Jobs move
// only while one of the two commands runs; there is no timer.
//
// Invariants kept here:
// - Only mock providers exist: they make no call, keep no state, never fail
//   and answer a reference folded from what was sent, so the same message
//   always gets the same reference. PRODUCTION and DISABLED refuse; the
//   refusal is the job's recorded failure, never an error of the command.
// - A job is sent only by whoever has just claimed it. Each claim, release,
//   deferral and attempt record is its own short transaction: nothing is
//   held open across a send, and a run that stops half-way leaves every job
//   in a state the next run continues from (a claim older than 15 minutes
//   is released).
// - "Today" of the run is the local date. A reminder is keyed and scheduled
//   by that day; a job scheduled on a bare day is due from that local day
//   on, one scheduled at an instant from that instant.
// - Quiet hours compare the local "HH:MM" of the moment each job is taken
//   against the window; a deferred job is not an attempt. The retry ignores
//   them, the schedule and the reminder count.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "commands/notifications/notification_queue.h"

namespace korva {

struct CompanyNotificationSettings;

struct ProviderSendReceipt {
  std::string provider_reference;
  bool is_test = false;
};

// The seam a real WhatsApp service would sit behind.
class WhatsAppProvider {
 public:
  virtual ~WhatsAppProvider() = default;
  virtual Result<ProviderSendReceipt> send_text(std::string_view recipient, std::string_view text) const = 0;
  virtual Result<ProviderSendReceipt> send_document(std::string_view recipient, std::string_view bytes,
                                                    std::string_view file_name) const = 0;
  virtual Result<std::string> delivery_status(std::string_view provider_reference) const = 0;
};

// The seam a real e-mail service would sit behind. Whoever adds one must
// drop CR and LF from subjects, which are built from party names.
class EmailProvider {
 public:
  virtual ~EmailProvider() = default;
  virtual Result<ProviderSendReceipt> send_email(std::string_view recipient, std::string_view subject,
                                                 std::string_view body) const = 0;
  virtual Result<ProviderSendReceipt> send_email_document(std::string_view recipient, std::string_view subject,
                                                          std::string_view body, std::string_view file_name,
                                                          std::string_view bytes) const = 0;
};

// The 16 hex digits of a mock reference: FNV-1a from the mocks' own start.
std::string mock_reference_hash(std::string_view text);

// The provider of a channel's mode (compared exactly): the mock for "MOCK",
// else the validation error that names why nothing can be sent.
Result<std::unique_ptr<WhatsAppProvider>> whatsapp_provider_for_mode(std::string_view mode);
Result<std::unique_ptr<EmailProvider>> email_provider_for_mode(std::string_view mode);

// Whether local time "HH:MM" falls in the settings' quiet hours; a window
// whose start is after its end runs across midnight, one whose start equals
// its end is never quiet.
bool in_quiet_hours(const CompanyNotificationSettings& settings, std::string_view local_hh_mm);

// One attempt at a job its caller has just claimed: cancelled when its bill
// is settled or gone or its voucher no longer posted, skipped without a
// recipient, else rendered and handed to the channel's provider. Returns
// the job as stored after the attempt; only a database failure is an error.
Result<NotificationJob> render_and_send_notification(const NotificationActor& actor, const db::Connection& company,
                                                     const NotificationJob& claimed);

}  // namespace korva
