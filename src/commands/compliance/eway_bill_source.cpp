/*
 * Builds the source document of an e-Way Bill from a posted voucher, checks a request and turns
 * both of its parts into JSON. Loading confirms the voucher is posted, picks the sales or purchase
 * register by its type and takes the document's figures from that register's row. Validation
 * touches neither database nor network and returns a list of messages, empty when the request may
 * go on. The serialisers do not validate, so callers that need the checks run them first.
 */
#include "commands/compliance/eway_bill_source.h"

#include <algorithm>
#include <array>

#include "core/text.h"
#include "engine/voucher_records.h"
#include "reports/gst_registers.h"

namespace korva {

namespace {

// A voucher that exists but is not posted yields no row, so it is reported exactly like an unknown
// id.
constexpr std::string_view kPostedVoucher =
    "SELECT voucher_type, voucher_date FROM vouchers WHERE id = ?1 AND status = 'POSTED'";

// Codes are compared byte for byte, so "road" is refused. The order here is also the order shown
// in the error message.
constexpr std::array<std::string_view, 4> kTransportModes = {"ROAD", "RAIL", "AIR", "SHIP"};
constexpr std::array<std::string_view, 2> kSupplyTypes = {"OUTWARD", "INWARD"};
constexpr std::array<std::string_view, 4> kDocumentTypes = {"INV", "BIL", "CHL", "OTH"};

struct VoucherHead {
  std::string type;
  std::string date;
};

// True for an absent, empty or whitespace-only value; used for the fields that must carry real
// text.
bool blank(const std::optional<std::string>& text) { return !text || trim_unicode_space(*text).empty(); }

// Given and not the empty text; blanks alone count as given.
bool given(const std::optional<std::string>& text) { return text && !text->empty(); }

template <size_t N>
bool is_one_of(const std::string& value, const std::array<std::string_view, N>& codes) {
  return std::find(codes.begin(), codes.end(), value) != codes.end();
}

// For example: Transport Mode 'BUS' is not a recognized code (ROAD, RAIL, AIR, SHIP).
template <size_t N>
std::string not_recognized(std::string_view label, const std::string& value,
                           const std::array<std::string_view, N>& codes) {
  std::string text = std::string(label) + " '" + value + "' is not a recognized code (";
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) text += ", ";
    text += codes[i];
  }
  return text + ")";
}

// Plain range tests do not depend on the locale and accept negative char values, which the
// <cctype> functions do not.
bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// 8 to 11 ASCII letters and digits after trimming and upper-casing, with a
// digit somewhere and two letters first.
bool looks_like_registration(const std::string& raw) {
  // "ka01ab1234" becomes "KA01AB1234" and passes with 10 characters, while "KA-01-AB-1234" has 13
  // and fails. The size counts bytes, and inner spaces or non-ASCII letters fail the character
  // test. The minimum length also guarantees that value[0] and value[1] exist.
  const std::string value = to_unicode_upper(trim_unicode_space(raw));
  if (value.size() < 8 || value.size() > 11) return false;
  if (!std::all_of(value.begin(), value.end(), [](char c) { return ascii_letter(c) || ascii_digit(c); }))
    return false;
  if (std::none_of(value.begin(), value.end(), ascii_digit)) return false;
  return ascii_letter(value[0]) && ascii_letter(value[1]);
}

// Outer blanks are ignored: " 560001 " passes, but "560 001" has seven characters and fails.
bool six_digits(const std::string& raw) {
  const std::string_view value = trim_unicode_space(raw);
  return value.size() == 6 && std::all_of(value.begin(), value.end(), ascii_digit);
}

// Only an absent value becomes null; an empty text stays an empty string.
nlohmann::json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

Result<EwayBillSourceDocument> load_eway_bill_source_document(const db::Connection& conn,
                                                              std::string_view voucher_id) {
  // Any failure of this read, a missing row included, is told the same way.
  auto head = conn.query_one(kPostedVoucher, {voucher_id}, [](const db::Row& r) -> Result<VoucherHead> {
    return VoucherHead{TRY(r.text(0)), TRY(r.text(1))};
  });
  if (!head) return not_found_error("Posted voucher not found");

  // The type decides which register is read. A name the enum does not know compares unequal to
  // both types and ends in the refusal, which quotes the stored text.
  const GstRegisterKind* kind = nullptr;
  const auto type = codec::enum_from_name<VoucherType>(head->type);
  if (type == VoucherType::Sales)
    kind = &kGstSales;
  else if (type == VoucherType::Purchase)
    kind = &kGstPurchases;
  else
    return validation_error("e-Way Bill is only supported for Sales/Purchase, not " + head->type);

  // A failed read returns its own error through TRY; only a successful read without a row becomes
  // the not-found error below.
  const auto row = TRY(gst_register_row_of_voucher(conn, *kind, voucher_id));
  if (!row) return not_found_error("Voucher not found in GST register");

  return EwayBillSourceDocument{std::string(voucher_id), row->voucher_number, row->voucher_date, row->total_paise,
                                row->place_of_supply};
}

std::vector<std::string> validate_eway_bill_request(const EwayBillSourceDocument& doc,
                                                    const TransportDetailsInput& t) {
  // Checks do not stop at the first failure, so the user sees every problem at once, in the order
  // tested here.
  std::vector<std::string> problems;
  if (trim_unicode_space(doc.document_number).empty()) problems.emplace_back("Document number is missing");
  // The amount is in whole paise, so 1 paisa is the smallest value accepted; zero and negative
  // totals are refused.
  if (doc.total_value_paise.paise() < 1) problems.emplace_back("Document value must be greater than zero");
  if (blank(t.dispatch_from)) problems.emplace_back("Dispatch From is required");
  if (blank(t.ship_to)) problems.emplace_back("Ship To is required");
  // Blanks alone count as given, so a mode of " " is reported as an unrecognized code, not as
  // missing. The else keeps a missing mode to one message and guards the dereference.
  if (!given(t.transport_mode))
    problems.emplace_back("Transport Mode is required");
  else if (!is_one_of(*t.transport_mode, kTransportModes))
    problems.push_back(not_recognized("Transport Mode", *t.transport_mode, kTransportModes));
  // From here on the fields are optional: absent or empty text passes, and a value is checked only
  // when given.
  if (given(t.supply_type) && !is_one_of(*t.supply_type, kSupplyTypes))
    problems.push_back(not_recognized("Supply Type", *t.supply_type, kSupplyTypes));
  if (given(t.document_type) && !is_one_of(*t.document_type, kDocumentTypes))
    problems.push_back(not_recognized("Document Type", *t.document_type, kDocumentTypes));
  if (given(t.vehicle_number) && !looks_like_registration(*t.vehicle_number))
    problems.push_back("Vehicle number '" + *t.vehicle_number + "' does not look like a valid registration number");
  if (given(t.from_pincode) && !six_digits(*t.from_pincode)) problems.emplace_back("From Pincode must be 6 digits");
  if (given(t.to_pincode) && !six_digits(*t.to_pincode)) problems.emplace_back("To Pincode must be 6 digits");
  return problems;
}

nlohmann::json serialize_eway_bill_source_document(const EwayBillSourceDocument& doc) {
  // nlohmann::json makes an object of this list because each entry is a pair that starts with a
  // string. The total goes as an integer of paise, so 1180.00 rupees is sent as 118000.
  return {{"source_voucher_id", doc.source_voucher_id},
          {"document_number", doc.document_number},
          {"document_date", doc.document_date},
          {"total_value_paise", doc.total_value_paise.paise()},
          {"place_of_supply", text_or_null(doc.place_of_supply)}};
}

nlohmann::json serialize_transport_details(const TransportDetailsInput& t) {
  // Values go out as received: the trimming and upper-casing done by the checks act on copies. An
  // absent distance is null, which stays distinct from a distance of 0.
  return {{"supply_type", text_or_null(t.supply_type)},
          {"sub_supply_type", text_or_null(t.sub_supply_type)},
          {"document_type", text_or_null(t.document_type)},
          {"dispatch_from", text_or_null(t.dispatch_from)},
          {"ship_to", text_or_null(t.ship_to)},
          {"from_pincode", text_or_null(t.from_pincode)},
          {"to_pincode", text_or_null(t.to_pincode)},
          {"transporter_id", text_or_null(t.transporter_id)},
          {"transporter_name", text_or_null(t.transporter_name)},
          {"vehicle_number", text_or_null(t.vehicle_number)},
          {"transport_mode", text_or_null(t.transport_mode)},
          {"transport_document_number", text_or_null(t.transport_document_number)},
          {"transport_document_date", text_or_null(t.transport_document_date)},
          {"distance_km", t.distance_km ? nlohmann::json(*t.distance_km) : nlohmann::json(nullptr)}};
}

}  // namespace korva
