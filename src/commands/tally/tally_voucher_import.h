// The VOUCHERS stage of a Tally import: the file's vouchers posted into the
// company's financial years (each into the year its date lies in), after
// the same file's masters were committed, so that every voucher can name
// them.
//
// Each voucher is checked and turned into a voucher draft of the file's own
// entries (no feature makes such a voucher: the file's amounts and taxes are
// kept as they stand; the shares of one sales or purchase ledger that an
// invoice's stock lines carry become one entry, as on an invoice entered
// here); the drafts are posted through the engine's batch, some hundreds of
// one year to a transaction (import_road.h). Should the engine refuse one,
// that batch is posted again one voucher at a time: what cannot be posted is
// left out with one warning and its counts in the summary, and the stage
// goes on, with the same books, counts, warnings and progress records as
// posting every voucher on its own gives.
// A voucher keeps its place of supply; an invoice's freight entry (one that
// names itself a service) becomes its freight charge again. Its party
// entries' bill rows are carried into the party's bills
// (tally_voucher_bills.h); without rows a sale or purchase opens one bill for
// its party, a receipt or payment one on-account allocation. A voucher that
// has a GUID in the file leaves the key ("TALLY", GUID) in
// imported_voucher_keys. Freight, bills, allocations and key are written by
// the engine's post-save hook, so they stand or fall with their voucher: one
// that cannot be written refuses the voucher.
//
// A later import of the same file finds the vouchers posted before, by type
// and number in their year or by GUID, and counts them as already imported.
#pragma once

#include <span>
#include <string_view>

#include "commands/tally/tally_import.h"
#include "core/app_error.h"
#include "db/sqlite.h"
#include "exchange/tally_xml_reader.h"

namespace korva {

// Adds to `summary`. Only a failing read of the company's ledger, item or
// godown names or of its system godown ends the stage, with that Db error;
// the vouchers posted before it stay.
Status import_tally_vouchers(const db::Connection& conn, std::string_view company_id,
                             std::span<const TallyVoucher> vouchers, const TallyVoucherTarget& target,
                             const TallyImportProgress& progress, TallyImportSummary& summary);

}  // namespace korva
