// Company migration 84: the digest of the request a Team Mode key was first
// used for, kept with the key.
//
// A key stands for one request: a later request under the same key with
// another content is refused instead of being answered with the voucher of
// the first. Keys recorded before this migration have no digest; they keep
// the old rule (the same voucher type replays).
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC084TeamRequestDigests = R"sql(
ALTER TABLE team_idempotency_requests ADD COLUMN request_digest TEXT;
)sql";

}  // namespace korva::db::migrations
