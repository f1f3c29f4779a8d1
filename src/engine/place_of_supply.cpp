/*
 * Falls through blank values from the input to the party ledger's state to the company's, and
 * queries the ledger only when the input is blank. The purchase rule hands over to the sales rule
 * once the company's state is known.
 */
#include "engine/place_of_supply.h"

#include "core/text.h"

namespace korva {

namespace {

constexpr std::string_view kLedgerState = "SELECT state FROM ledgers WHERE id = ?1";

// Trims only for the test; the chosen text is returned with its spaces kept.
bool known(std::string_view text) { return !trim_unicode_space(text).empty(); }

}  // namespace

Result<std::string> place_of_supply_or_state(const db::Connection& conn, std::string_view company_state,
                                             std::string_view party_ledger_id, std::string_view place_of_supply) {
  if (known(place_of_supply)) return std::string(place_of_supply);
  // The callers have checked the party already; a party that is gone has no state.
  auto party_state = conn.query_opt_text(kLedgerState, {party_ledger_id});
  if (!party_state && !party_state.error().is_no_rows()) return std::unexpected(party_state.error());
  if (party_state && *party_state && known(**party_state)) return **party_state;
  if (known(company_state)) return std::string(company_state);
  return validation_error(std::string(kPlaceOfSupplyRequired));
}

Result<std::string> place_of_receipt(const db::Connection& conn, std::string_view company_state,
                                     std::string_view supplier_ledger_id, std::string_view place_of_supply) {
  // Past this line the company's state is known, so the call below cannot end in
  // kPlaceOfSupplyRequired.
  if (known(place_of_supply) || !known(company_state)) return std::string(place_of_supply);
  return place_of_supply_or_state(conn, company_state, supplier_ledger_id, place_of_supply);
}

}  // namespace korva
