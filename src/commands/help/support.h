// Support tickets kept on this computer: one row per ticket in the master
// database, one row per attached file, and the files themselves in a folder
// of their own, support/<ticket id>, under the data folder. Nothing is sent
// anywhere yet, so every ticket stays "PENDING_SUBMISSION".
//
// A ticket is written whole or not at all: its row, its attachment rows and
// its folder belong to one transaction, and any failure rolls the rows back
// and removes the folder. Every path is made of generated parts only (the
// ticket id, a fresh UUID and an extension from a closed list); the user's
// `file_name` is stored as text and never reaches the file system.
//
// A ticket is shown to its filer (with nobody logged in, only to a caller
// with nobody logged in) and to users whose global role may view user
// management; anyone else hears "Ticket not found", so ids, which are
// sequential, reveal nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "db/app_state.h"

namespace korva {

inline constexpr size_t kMaxSupportAttachments = 5;
inline constexpr size_t kMaxSupportAttachmentBytes = 10 * 1024 * 1024;

struct NewAttachmentInput {
  std::string file_name;
  std::string content_base64;
  std::string extension;
};
KORVA_RECORD(NewAttachmentInput, FIELD(file_name), FIELD(content_base64), FIELD(extension))

struct NewTicketInput {
  std::string category;
  std::string subject;
  std::string description;
  std::optional<std::string> company_id;
  std::optional<std::string> company_name;
  std::optional<std::string> app_version;
  std::optional<std::string> os_platform;
  std::optional<std::string> current_screen;
  std::optional<std::string> error_reference;
  std::vector<NewAttachmentInput> attachments;
};
KORVA_RECORD(NewTicketInput, FIELD(category), FIELD(subject), FIELD(description), FIELD_DEFAULT_NONE(company_id),
             FIELD_DEFAULT_NONE(company_name), FIELD_DEFAULT_NONE(app_version), FIELD_DEFAULT_NONE(os_platform),
             FIELD_DEFAULT_NONE(current_screen), FIELD_DEFAULT_NONE(error_reference), FIELD(attachments))

struct TicketCreated {
  std::string ticket_id;
  std::string status;
  std::string message;
};
KORVA_RECORD(TicketCreated, FIELD(ticket_id), FIELD(status), FIELD(message))

struct SupportTicket {
  std::string id;
  std::string category;
  std::string subject;
  std::string description;
  std::string status;
  std::optional<std::string> company_name;
  std::optional<std::string> app_version;
  std::optional<std::string> os_platform;
  std::optional<std::string> current_screen;
  std::optional<std::string> error_reference;
  std::string created_at;
  std::string updated_at;
};
KORVA_RECORD(SupportTicket, FIELD(id), FIELD(category), FIELD(subject), FIELD(description), FIELD(status),
             FIELD_OPTIONAL(company_name), FIELD_OPTIONAL(app_version), FIELD_OPTIONAL(os_platform),
             FIELD_OPTIONAL(current_screen), FIELD_OPTIONAL(error_reference), FIELD(created_at), FIELD(updated_at))

struct SupportTicketAttachment {
  std::string id;
  std::string file_name;
  int64_t size_bytes = 0;
};
KORVA_RECORD(SupportTicketAttachment, FIELD(id), FIELD(file_name), FIELD(size_bytes))

struct SupportTicketDetail {
  SupportTicket ticket;
  std::vector<SupportTicketAttachment> attachments;
};
KORVA_RECORD(SupportTicketDetail, FIELD(ticket), FIELD(attachments))

// The ten issue categories, in the order the form offers them.
Result<std::vector<std::string>> support_categories();
// Checks everything (category, subject, description, the attachment count,
// then each attachment in order) before writing anything.
Result<TicketCreated> create_support_ticket(AppState& state, const NewTicketInput& input);
// The acting user's tickets (with nobody logged in, those filed so), newest first.
Result<std::vector<SupportTicket>> list_support_tickets(AppState& state);
Result<SupportTicketDetail> get_support_ticket(AppState& state, const std::string& ticket_id);

}  // namespace korva
