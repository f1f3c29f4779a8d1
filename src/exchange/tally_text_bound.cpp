/*
 * Walks the parsed file in a fixed order, from the company through groups, units, ledgers and
 * items to godowns, and stops at the first text beyond the bound. One error is therefore reported
 * at a time, and later long texts show up only on the next attempt. The data itself is left
 * unchanged.
 */
#include "exchange/tally_text_bound.h"

#include <optional>
#include <string>
#include <string_view>

#include "codec/text_bound.h"
#include "exchange/tally_xml_reader.h"

namespace korva {

namespace {

// `what` names the text: "the ledger name 'Acme…'", "the GSTIN of ledger 'Acme…'".
Status check(std::string_view text, const std::string& what) {
  if (codec::beyond_line_bound(text)) return validation_error(codec::line_too_long_text(what));
  return {};
}

// An absent text passes; one that is present goes through the same check as a required one.
Status check_given(const std::optional<std::string>& text, const std::string& what) {
  return text ? check(*text, what) : Status{};
}

// The name is shortened because it may itself be the text that is too long, and the message would
// otherwise carry it whole.
std::string named(std::string_view kind, std::string_view name) {
  return std::string(kind) + " '" + codec::abbreviated(name) + "'";
}

}  // namespace

Status check_tally_line_texts(const TallyData& data) {
  TRY_OK(check_given(data.company_name, "the company name"));
  TRY_OK(check_given(data.company_state, "the company's state"));
  for (const TallyGroup& g : data.groups) {
    TRY_OK(check(g.name, "the name of " + named("group", g.name)));
    // The message names the group and not its parent, so the reader can find the record that holds
    // the long text.
    TRY_OK(check(g.parent, "the parent of " + named("group", g.name)));
  }
  for (const std::string& unit : data.units) TRY_OK(check(unit, "the name of " + named("unit", unit)));
  for (const TallyLedger& l : data.ledgers) {
    // Built once per ledger, as each check below needs it for its label even when the text passes.
    const std::string ledger = named("ledger", l.name);
    TRY_OK(check(l.name, "the name of " + ledger));
    TRY_OK(check(l.parent, "the group of " + ledger));
    TRY_OK(check_given(l.gstin, "the GSTIN of " + ledger));
    TRY_OK(check_given(l.state, "the state of " + ledger));
    TRY_OK(check_given(l.pincode, "the pincode of " + ledger));
    TRY_OK(check_given(l.phone, "the phone of " + ledger));
    TRY_OK(check_given(l.email, "the e-mail of " + ledger));
  }
  for (const TallyStockItem& it : data.items) {
    const std::string item = named("item", it.name);
    TRY_OK(check(it.name, "the name of " + item));
    TRY_OK(check(it.unit, "the unit of " + item));
    TRY_OK(check_given(it.hsn_sac, "the HSN/SAC of " + item));
  }
  for (const std::string& godown : data.godowns) TRY_OK(check(godown, "the name of " + named("godown", godown)));
  return {};
}

}  // namespace korva
