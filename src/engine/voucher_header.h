// The header of a voucher made from a document's input record.
//
// A trading document's input (a sales or purchase invoice, a credit or debit
// note) carries the voucher's header under the draft's own names, except its
// reference, which each document names its own way (the supplier's invoice,
// the original invoice). The header is copied here, once, for every builder.
#pragma once

#include <string>

namespace korva {

// "DRAFT": the status of an invoice, purchase or note input that names none.
inline std::string default_voucher_status() { return "DRAFT"; }

}  // namespace korva
