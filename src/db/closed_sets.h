// Closed sets of stored texts that more than one feature shares. Records keep
// the texts as they travel (the wire and the tables use these exact names);
// the checks parse them once into these enums and decide on the enum.
//
// The sets of the masters live here, below the engine and the reports, so
// that those read a ledger's side, a group's nature or an item's type as the
// enum too (the features' headers include this one).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codec/field_codec.h"

namespace korva {

// The status of a master that is never deleted while used: ledgers, items,
// price lists.
enum class MasterStatus { Active, Inactive };
KORVA_ENUM_NAMES(MasterStatus, {MasterStatus::Active, "ACTIVE"}, {MasterStatus::Inactive, "INACTIVE"})

// Where this workstation keeps its books: here, or on a Team Mode server.
enum class TeamMode { Local, Team };
KORVA_ENUM_NAMES(TeamMode, {TeamMode::Local, "LOCAL"}, {TeamMode::Team, "TEAM"})

// The tax a working, a section, a deduction or a challan is for.
enum class TaxType { Gst, IncomeTax, Tds, Tcs };
KORVA_ENUM_NAMES(TaxType, {TaxType::Gst, "GST"}, {TaxType::IncomeTax, "INCOME_TAX"}, {TaxType::Tds, "TDS"},
                 {TaxType::Tcs, "TCS"})

// Whether a ledger is a party, and on which side of trade.
enum class PartyType { None, Customer, Supplier, Both };
KORVA_ENUM_NAMES(PartyType, {PartyType::None, "NONE"}, {PartyType::Customer, "CUSTOMER"},
                 {PartyType::Supplier, "SUPPLIER"}, {PartyType::Both, "BOTH"})

// The side of an opening balance.
enum class BalanceSide { Debit, Credit };
KORVA_ENUM_NAMES(BalanceSide, {BalanceSide::Debit, "DEBIT"}, {BalanceSide::Credit, "CREDIT"})

// The nature of an account group, in the order the refusal names them.
enum class GroupNature { Asset, Liability, Income, Expense, Equity };
KORVA_ENUM_NAMES(GroupNature, {GroupNature::Asset, "ASSET"}, {GroupNature::Liability, "LIABILITY"},
                 {GroupNature::Income, "INCOME"}, {GroupNature::Expense, "EXPENSE"}, {GroupNature::Equity, "EQUITY"})

enum class ItemType { Goods, Service };
KORVA_ENUM_NAMES(ItemType, {ItemType::Goods, "GOODS"}, {ItemType::Service, "SERVICE"})

enum class GstRateType { Taxable, Exempt, NilRated };
KORVA_ENUM_NAMES(GstRateType, {GstRateType::Taxable, "TAXABLE"}, {GstRateType::Exempt, "EXEMPT"},
                 {GstRateType::NilRated, "NIL_RATED"})

// A closed-set value as a column holds it, where no constraint guards the
// column. The features write only the set's names, but a company file brought
// in from elsewhere may hold any text, and the readers have always tolerated
// one: such a text is no member (it compares unequal to each) and is written
// out again as it was read, so a reply stays what it was. The name is decoded
// once, as the row is read.
template <codec::NamedEnum E>
class StoredEnum {
 public:
  StoredEnum() = default;
  StoredEnum(E value) : value_(value) {}  // NOLINT: a member is a stored value

  static StoredEnum read(std::string_view text) {
    StoredEnum out;
    out.value_ = codec::enum_from_name<E>(text);
    if (!out.value_) out.other_.assign(text);
    return out;
  }

  // The member, none for a text outside the set.
  std::optional<E> known() const { return value_; }
  // The text as stored.
  std::string_view name() const { return value_ ? codec::enum_name(*value_) : std::string_view(other_); }

  friend bool operator==(const StoredEnum& stored, E value) { return stored.value_ == value; }

 private:
  std::optional<E> value_;
  std::string other_;  // the stored text when it is no member
};

}  // namespace korva

namespace korva::codec {

// Read from a TEXT cell (any other storage class is the text read's error),
// or from a string as a text is, and written as the stored text.
template <NamedEnum E>
struct FieldCodec<StoredEnum<E>> {
  static std::string kind() { return "string"; }
  static bool decode(StoredEnum<E>& out, const json& v, std::string& err) {
    if (!v.is_string()) {
      err = invalid_type(v, "a string");
      return false;
    }
    out = StoredEnum<E>::read(v.get_ref<const std::string&>());
    return true;
  }
  static void encode(JsonWriter& w, const StoredEnum<E>& v) { w.string(v.name()); }
  static bool from_cell(StoredEnum<E>& out, const Cell& c, CellError& err) {
    if (c.kind != Cell::Kind::Text) return wrong_cell(err, "text");
    out = StoredEnum<E>::read(c.bytes);
    return true;
  }
};

}  // namespace korva::codec
