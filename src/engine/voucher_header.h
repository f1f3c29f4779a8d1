// The header of a voucher made from a document's input record.
//
// A trading document's input (a sales or purchase invoice, a credit or debit
// note) carries the voucher's header under the draft's own names, except its
// reference, which each document names its own way (the customer's reference,
// the supplier's invoice, the original invoice). The header is copied here,
// once, for every builder; the lines and entries are the builder's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.h"
#include "engine/voucher_records.h"

namespace korva {

// "DRAFT": the status of an invoice, purchase or note input that names none.
inline std::string default_voucher_status() { return "DRAFT"; }

// The status an input names, as the draft holds it: "DRAFT" or "POSTED"
// exactly; any other text (CANCELLED, a lower-case name) is "Invalid voucher
// status". A builder decodes it as its last check, where the engine refused
// it when the draft still held the text.
inline Result<VoucherStatus> voucher_status_of(std::string_view text) {
  const auto status = codec::enum_from_name<VoucherStatus>(text);
  if (!status || *status == VoucherStatus::Cancelled) return validation_error("Invalid voucher status");
  return *status;
}

// The order and dispatch details a sales invoice prints; an input either has
// all of them or none.
template <class Input>
concept HasDispatchDetails = requires(const Input& in) {
  in.buyer_order_number;
  in.buyer_order_date;
  in.delivery_note_number;
  in.dispatch_doc_number;
  in.dispatched_through;
  in.destination;
  in.payment_terms;
  in.delivery_terms;
  in.other_reference;
};

// The draft's header from `input`: the year, the date, the narration, the
// place of supply as given (the builder settles a blank one) and the dispatch
// details where the input has them; the reference is the one the caller
// names. Source MANUAL; no entries or lines yet. The status is the builder's
// last step (voucher_status_of(input.status)).
template <class Input>
VoucherDraft draft_header(const Input& input, VoucherType voucher_type, std::optional<std::string> reference_number,
                          std::optional<std::string> reference_date) {
  VoucherDraft d;
  d.financial_year_id = input.financial_year_id;
  d.voucher_type = voucher_type;
  d.voucher_date = input.voucher_date;
  d.reference_number = std::move(reference_number);
  d.reference_date = std::move(reference_date);
  d.narration = input.narration;
  d.source = VoucherSource::Manual;
  d.place_of_supply = input.place_of_supply;
  if constexpr (HasDispatchDetails<Input>) {
    d.buyer_order_number = input.buyer_order_number;
    d.buyer_order_date = input.buyer_order_date;
    d.delivery_note_number = input.delivery_note_number;
    d.dispatch_doc_number = input.dispatch_doc_number;
    d.dispatched_through = input.dispatched_through;
    d.destination = input.destination;
    d.payment_terms = input.payment_terms;
    d.delivery_terms = input.delivery_terms;
    d.other_reference = input.other_reference;
  }
  return d;
}

}  // namespace korva
