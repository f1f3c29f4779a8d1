/*
 * Answers the paged job list as a company command: a descriptor names the table, its search index
 * and its filter columns, and a single call turns a filter and a page request into a page of jobs.
 * The channel is checked here, while search, status and paging go to the shared written-list code.
 */
#include "commands/notifications/notification_job_pages.h"

#include "commands/notifications/register.h"
#include "db/list_page_written.h"
#include "db/migrations/company_065.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

//   ?9 event type, ?10 channel
const auto kNotificationJobList = written_list<NotificationJob>(
    {.table = "notification_jobs",
     .written = "created_at",
     .searched = {"reference_id"},
     .voucher = "voucher_id",
     .filtered = {"event_type", "channel"},
     .docs = "notification_job_search_docs",
     .index = "notification_job_search",
     .unindexed = db::migrations::kUnindexedNotificationJobDoc},
    &NotificationJob::created_at, codec::enum_names<NotificationJobStatus>());

}  // namespace

Result<NotificationJobPage> list_notification_jobs_page(const db::Connection& conn, std::string_view company_id,
                                                        const NotificationJobFilter& filter, const PageRequest& page) {
  const db::Value channel = TRY(status_filter(filter.channel, codec::enum_names<NotificationChannel>(), "Channel"));
  // The extra values are bound by position, so they keep the order of the descriptor's filtered
  // columns: event type, then channel.
  return written_page(conn, company_id, kNotificationJobList, filter.search, filter.status, page,
                      {filter_value(filter.event_type), channel});
}

void register_notification_job_pages(Registry& registry) {
  bind_company_command(registry, "list_notification_jobs_page", &list_notification_jobs_page,
                       {.grant = Grant{Module::Notifications, Action::View}});
}

}  // namespace korva
