// The paged lists of the ledgers and of the parties (the ledgers of every
// party kind) for the screens, a page at a time through the master lists'
// keyset (list_page_masters.h): by name ignoring case, then the id. The
// ledgers' search matches the name; the parties' the name, GSTIN or phone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "commands/masters/ledger.h"
#include "db/list_page.h"

namespace korva {

// The parties screen's filter: a search over the name, GSTIN and phone; the
// customers (customers and parties of both kinds) or the suppliers (likewise);
// registered for GST or not; one status. Each is absent for none.
enum class PartyKind { Customers, Suppliers };
KORVA_ENUM_NAMES(PartyKind, {PartyKind::Customers, "CUSTOMERS"}, {PartyKind::Suppliers, "SUPPLIERS"})

struct PartyListFilter {
  std::optional<std::string> search;
  std::optional<PartyKind> kind;
  std::optional<bool> gst_registered;
  std::optional<std::string> status;
};
KORVA_RECORD(PartyListFilter, FIELD_DEFAULT_NONE(search), FIELD_DEFAULT_NONE(kind), FIELD_DEFAULT_NONE(gst_registered),
             FIELD_DEFAULT_NONE(status))

using LedgerPage = Page<Ledger>;
KORVA_RECORD(LedgerPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))

Result<LedgerPage> list_ledgers_page(const db::Connection& conn, std::string_view company_id,
                                     const LedgerFilter& filter, const PageRequest& page);
Result<LedgerPage> list_parties_page(const db::Connection& conn, std::string_view company_id,
                                     const PartyListFilter& filter, const PageRequest& page);

}  // namespace korva
