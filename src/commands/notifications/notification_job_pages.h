// The paged list of the notification jobs for the screens, a page at a time
// through the written lists' keyset (list_page_written.h): newest first by
// when each was written, then the id, as the whole list; the search matches
// the voucher's number or the notification's reference.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "commands/notifications/notification_queue.h"
#include "db/list_page.h"

namespace korva {

// The notification jobs' filter: a search text, the event type, the channel
// ("WHATSAPP" or "EMAIL") and one job status; each is absent for none.
struct NotificationJobFilter {
  std::optional<std::string> search;
  std::optional<std::string> event_type;
  std::optional<std::string> channel;
  std::optional<std::string> status;
};
KORVA_RECORD(NotificationJobFilter, FIELD_DEFAULT_NONE(search), FIELD_DEFAULT_NONE(event_type),
             FIELD_DEFAULT_NONE(channel), FIELD_DEFAULT_NONE(status))

using NotificationJobPage = Page<NotificationJob>;
KORVA_RECORD(NotificationJobPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))

Result<NotificationJobPage> list_notification_jobs_page(const db::Connection& conn, std::string_view company_id,
                                                        const NotificationJobFilter& filter, const PageRequest& page);

}  // namespace korva
