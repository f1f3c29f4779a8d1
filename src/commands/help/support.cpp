/*
 * Files support tickets as rows in the master database, with their attachments as files in one
 * folder per ticket, and reads them back. Filing checks and decodes everything in memory first,
 * then takes the master lock, numbers the ticket, and writes rows and files inside one
 * transaction; on failure the folder is removed as well. The ticket id names both the row and the
 * folder. Listing returns the caller's own tickets, while opening a single one also admits a role
 * that may view user management.
 */
#include "commands/help/support.h"
#include "commands/help/register.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "auth/access.h"
#include "auth/session.h"
#include "core/ascii.h"
#include "core/base64.h"
#include "core/fs_ops.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Offered to the user in this order; a ticket's category must equal one of these exactly, case
// included, after trimming.
constexpr std::array<std::string_view, 10> kCategories = {
    "Accounting / Voucher", "Import / Export",     "Amazon MTR",     "Tally Migration", "Reports",
    "Backup / Restore",     "Login / User Access", "Printing / PDF", "Performance",     "Other"};

// Kept in lower case because attachment_type lowers its input before the lookup. A type added here
// without its own test in content_matches would be checked as plain text.
constexpr std::array<std::string_view, 6> kAttachmentTypes = {"png", "jpg", "jpeg", "pdf", "txt", "log"};

// The INSERT in write_ticket spells this status out as a literal; the two must change together, or
// the reply would differ from the stored row.
constexpr std::string_view kPendingSubmission = "PENDING_SUBMISSION";
constexpr std::string_view kSavedLocally = "Ticket saved locally. Online submission is not configured yet.";
constexpr std::string_view kTicketNotFound = "Ticket not found";

// The declared type, trimmed and in lower case, when it is one of the six.
std::optional<std::string> attachment_type(std::string_view extension) {
  // " PNG " becomes "png", but ".png" is not recognised, since a leading dot is not removed.
  std::string ext = ascii_lower(trim_unicode_space(extension));
  if (std::ranges::find(kAttachmentTypes, ext) == kAttachmentTypes.end()) return std::nullopt;
  return ext;
}

// The size test keeps the comparison inside the buffer. The cast is needed because char may be
// signed, and a byte such as 0x89 would then never equal its unsigned counterpart.
bool starts_with_bytes(const Bytes& b, std::string_view prefix) {
  return b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin(),
                                                 [](char p, unsigned char c) { return static_cast<unsigned char>(p) == c; });
}

// The content is what its declared type says it is.
bool content_matches(const Bytes& b, std::string_view type) {
  if (type == "png") return starts_with_bytes(b, "\x89PNG\r\n\x1A\n");
  if (type == "jpg" || type == "jpeg") return starts_with_bytes(b, "\xFF\xD8\xFF");
  if (type == "pdf") return starts_with_bytes(b, "%PDF");
  // What remains is txt and log. A NUL byte or invalid UTF-8 refuses the file, so English text
  // saved as UTF-16 is turned away for its NUL bytes.
  const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
  return text.find('\0') == text.npos && is_valid_utf8(text);
}

std::string in_quotes(std::string_view file_name) { return "\"" + std::string(file_name) + "\""; }

Result<Bytes> checked_attachment(const NewAttachmentInput& a) {
  const auto type = attachment_type(a.extension);
  if (!type) return validation_error("Only PNG, JPG/JPEG, PDF, TXT, or LOG files are allowed.");
  auto bytes = base64_decode(a.content_base64);
  if (!bytes) return validation_error("Could not read attachment " + in_quotes(a.file_name) + ".");
  // Needed as a test of its own, because empty content would pass as valid text in
  // content_matches.
  if (bytes->empty()) return validation_error("Attachment " + in_quotes(a.file_name) + " is empty.");
  // The limit applies to the decoded bytes, not to the base64 text, which is about a third longer;
  // a file of exactly the limit is accepted.
  if (bytes->size() > kMaxSupportAttachmentBytes)
    return validation_error("Attachment " + in_quotes(a.file_name) + " is larger than 10 MB.");
  if (!content_matches(*bytes, *type))
    return validation_error(in_quotes(a.file_name) + " does not look like a valid " + ascii_upper(*type) + " file.");
  return std::move(*bytes);
}

// The stored file's extension comes from the file name, limited to the six
// types; anything else is kept as text.
std::string stored_extension(std::string_view file_name) {
  // "scan.old.PNG" gives "png" and "setup.exe" gives "txt". A name without a dot is looked up
  // whole, so "notes" also gives "txt". No other part of the user's file name reaches the disk.
  const size_t dot = file_name.rfind('.');
  const std::string_view tail = dot == file_name.npos ? file_name : file_name.substr(dot + 1);
  return attachment_type(tail).value_or("txt");
}

// "KORVA-yymmdd-" of the local date: the user quotes the ticket by the day
// they raised it, which before 05:30 in India is not the UTC date.
std::string ticket_prefix(UtcTime now) {
  const std::string date = local_date(now);  // "YYYY-MM-DD"
  // 2024-04-05 gives "KORVA-240405-".
  return "KORVA-" + date.substr(2, 2) + date.substr(5, 2) + date.substr(8, 2) + "-";
}

Result<std::string> next_support_ticket_id(const db::Connection& m, UtcTime now) {
  const std::string prefix = ticket_prefix(now);
  // The next number is the day's count plus one, which relies on the caller holding the lock and
  // on the day's rows staying in the table. The prefix holds no LIKE wildcard, so it matches
  // literally.
  const int64_t existing = TRY(m.query_one("SELECT COUNT(*) FROM support_tickets WHERE id LIKE ?1", {prefix + "%"},
                                           [](const db::Row& r) { return r.i64(0); }));
  char seq[32];
  // With 11 tickets that day the result ends in "00012". Five digits is a minimum, so a larger
  // number is printed in full.
  std::snprintf(seq, sizeof seq, "%05lld", static_cast<long long>(existing + 1));
  return prefix + seq;
}

struct CheckedAttachment {
  // Points into the caller's NewTicketInput and does not own it, so that input must outlive the
  // checked list.
  const NewAttachmentInput* input;
  Bytes bytes;
};

// Stops at the first failure, so the user sees one message at a time, and nothing has been written
// by then.
Result<std::vector<CheckedAttachment>> checked_ticket(const NewTicketInput& in, std::string_view category) {
  if (std::ranges::find(kCategories, category) == kCategories.end())
    return validation_error("Please choose a valid issue category.");
  if (trim_unicode_space(in.subject).empty()) return validation_error("Subject is required.");
  if (trim_unicode_space(in.description).empty()) return validation_error("Description is required.");
  if (in.attachments.size() > kMaxSupportAttachments)
    return validation_error("A maximum of " + std::to_string(kMaxSupportAttachments) + " attachments is allowed.");
  std::vector<CheckedAttachment> out;
  out.reserve(in.attachments.size());
  for (const auto& a : in.attachments) out.push_back({&a, TRY(checked_attachment(a))});
  return out;
}

// Writes the ticket's rows and files; the caller's transaction keeps them
// together.
Status write_ticket(const db::Connection& m, const fs::path& folder, const std::string& id,
                    const std::optional<std::string>& user_id, const NewTicketInput& in,
                    const std::vector<CheckedAttachment>& attachments, const std::string& now) {
  // ?12 is used twice, so a new ticket starts with equal creation and update times.
  TRY(m.execute(
      "INSERT INTO support_tickets (id, user_id, company_id, company_name, category, subject, description, status, "
      "app_version, os_platform, current_screen, error_reference, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'PENDING_SUBMISSION', ?8, ?9, ?10, ?11, ?12, ?12)",
      {id, user_id, in.company_id, in.company_name, std::string(trim_unicode_space(in.category)),
       std::string(trim_unicode_space(in.subject)), std::string(trim_unicode_space(in.description)), in.app_version,
       in.os_platform, in.current_screen, in.error_reference, now}));
  // The folder is made even for a ticket without attachments.
  TRY_OK(FsOps::make_dirs(folder));
  for (const auto& a : attachments) {
    // A fresh UUID keeps two attachments of the same name apart; the original name survives only
    // in the file_name column.
    const std::string stored = new_uuid_v4() + "." + stored_extension(a.input->file_name);
    const std::string_view content(reinterpret_cast<const char*>(a.bytes.data()), a.bytes.size());
    // The file is written before its row, so a committed row refers to a file that was written.
    TRY_OK(FsOps::write_file(folder / stored, content));
    // The stored path is relative to the support directory, as in "<ticket id>/<uuid>.png", so it
    // does not depend on where that directory lies.
    TRY(m.execute(
        "INSERT INTO support_ticket_attachments (id, ticket_id, file_name, stored_path, size_bytes, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        {new_uuid_v4(), id, a.input->file_name, id + "/" + stored, static_cast<int64_t>(a.bytes.size()), now}));
  }
  return {};
}

// The filer, or someone whose global role may view user management.
Result<bool> may_see_ticket(const db::Connection& m, const std::optional<Session>& session,
                            const std::optional<std::string>& filer) {
  const std::optional<std::string> caller = session ? std::optional(session->user_id) : std::nullopt;
  // Two absent ids also compare equal: a ticket filed without a session can be opened without one.
  // A signed-in caller who meets such a ticket goes on to the role check.
  if (caller == filer) return true;
  if (!session) return false;
  return role_has_permission(m, session->role, Grant{Module::UserManagement, Action::View});
}

}  // namespace

Result<std::vector<std::string>> support_categories() {
  return std::vector<std::string>(kCategories.begin(), kCategories.end());
}

Result<TicketCreated> create_support_ticket(AppState& state, const NewTicketInput& input) {
  const auto session = current_session();
  const std::optional<std::string> user_id = session ? std::optional(session->user_id) : std::nullopt;
  const std::string category(trim_unicode_space(input.category));
  // Done before the lock is taken, so decoding large attachments does not hold up other users of
  // the master database.
  const auto attachments = TRY(checked_ticket(input, category));

  // The lock covers counting, the rows and the files, so two tickets never
  // share a number or a folder, and a failed one is cleaned up before the
  // next can take its number.
  auto master = state.master.lock();
  // One reading of the clock serves both the ticket number and the stored times.
  const UtcTime now = utc_now();
  const std::string id = TRY(next_support_ticket_id(*master, now));
  const fs::path folder = state.paths.support_dir / id;
  auto written = db::in_transaction(*master, [&]() -> Status {
    return write_ticket(*master, folder, id, user_id, input, attachments, format_rfc3339(now));
  });
  // The transaction takes back the rows but not the files, hence the separate removal of the
  // folder. The original error is returned even if that removal fails.
  if (!written) {
    (void)FsOps::remove_tree(folder);  // nothing refers to it; a leftover would only be litter
    return std::unexpected(std::move(written).error());
  }
  return TicketCreated{id, std::string(kPendingSubmission), std::string(kSavedLocally)};
}

Result<std::vector<SupportTicket>> list_support_tickets(AppState& state) {
  const auto session = current_session();
  const std::optional<std::string> user_id = session ? std::optional(session->user_id) : std::nullopt;
  return with_master(state, [&](const db::Connection& m) {
    // In SQL, user_id = NULL is never true, so the first branch is needed for callers without a
    // session; they see only tickets that have no user.
    return m.query_all<SupportTicket>(
        "SELECT * FROM support_tickets WHERE (?1 IS NULL AND user_id IS NULL) OR user_id = ?1 "
        "ORDER BY created_at DESC, id DESC",
        {user_id});
  });
}

Result<SupportTicketDetail> get_support_ticket(AppState& state, const std::string& ticket_id) {
  const auto session = current_session();
  return with_master(state, [&](const db::Connection& m) -> Result<SupportTicketDetail> {
    auto filer = m.query_one("SELECT user_id FROM support_tickets WHERE id = ?1", {ticket_id},
                             [](const db::Row& r) { return r.opt_text(0); });
    // Only the absence of a row becomes "Ticket not found"; another database error passes through
    // the TRY on the next statement.
    if (!filer && filer.error().is_no_rows()) return not_found_error(std::string(kTicketNotFound));
    // A caller who may not see the ticket gets the same answer as for an unknown id, so the reply
    // does not reveal that it exists.
    if (!TRY(may_see_ticket(m, session, TRY(std::move(filer))))) return not_found_error(std::string(kTicketNotFound));
    SupportTicketDetail detail;
    detail.ticket = TRY(m.query_one<SupportTicket>("SELECT * FROM support_tickets WHERE id = ?1", {ticket_id}));
    // The rows of one ticket share their time; insertion order keeps the
    // order they were attached in.
    detail.attachments = TRY(m.query_all<SupportTicketAttachment>(
        "SELECT id, file_name, size_bytes FROM support_ticket_attachments WHERE ticket_id = ?1 "
        "ORDER BY created_at ASC, rowid ASC",
        {ticket_id}));
    return detail;
  });
}

void register_support(Registry& registry) {
  bind_stateless_command(registry, "support_categories", &support_categories);
  // No grant is named for the ticket commands: filing works without a session, and the two reading
  // functions decide for themselves what the caller may see.
  bind_command(registry, "create_support_ticket", &create_support_ticket);
  bind_command(registry, "list_support_tickets", &list_support_tickets);
  bind_command(registry, "get_support_ticket", &get_support_ticket);
}

}  // namespace korva
