// The built-in texts of customer notifications: one WhatsApp text, one
// e-mail subject and one e-mail body per event type, with "{{key}}"
// placeholders filled from a job's payload. The texts are fixed here; nothing
// about them is stored or editable.
//
// Invariants kept here:
// - Only twelve placeholder keys exist; a payload's other keys are dropped.
// - A payload that is not a JSON object of texts fills nothing: every
//   placeholder stays as written. A missing value leaves its placeholder; an
//   empty one replaces it with nothing. None of this is an error.
// - E-mail bodies are LF-separated lines without a final line feed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>


namespace korva {

struct PartyContact;

using PlaceholderMap = std::map<std::string, std::string, std::less<>>;

struct NotificationTemplate {
  std::string whatsapp_text;
  std::string email_body;
};

// The two texts of an event type (matched exactly), or none for an unknown one.
std::optional<NotificationTemplate> notification_template(std::string_view event_type);

// Replaces every "{{key}}" of the map's keys with its value, as plain text.
std::string render_template(std::string_view text, const PlaceholderMap& values);

// The rendered e-mail subject of an event type; empty for an unknown one.
std::string notification_subject(std::string_view event_type, const PlaceholderMap& values);

// Adds the payload's entries whose key is one of the twelve placeholder keys.
void extend_template_variables(PlaceholderMap& values, const PlaceholderMap& payload);

// The placeholder map of a job's payload_json: empty unless the text is a
// JSON object whose values are all texts.
PlaceholderMap placeholders_of_payload(std::string_view payload_json);

// Who receives a message on a channel: the normalised mobile number for
// "WHATSAPP", the trimmed lower-cased address for "EMAIL", none when the
// party has no detail that passes the check (or the channel is unknown).
std::optional<std::string> resolve_notification_recipient(std::string_view channel, const PartyContact& contact);

}  // namespace korva
