// TDS and TCS challans: one payment of deducted or collected tax to the
// government, with its reference, BSR code, payment date, the amount split
// into tax, interest, fee and other, and the financial year and quarter it
// pays for; and their allocation to recorded deductions. Challans are never
// edited or removed, and an allocation only grows.
//
// A challan's allocated amount is summed from its allocation rows at every
// read and its status derived from it, so nothing stored needs updating:
//   allocated 0 -> "UNALLOCATED"; below the amount -> "PARTIALLY_ALLOCATED";
//   equal -> "FULLY_ALLOCATED"; above -> "EXCESS_CHALLAN".
//
// create_tax_challan (TDS_TCS/CREATE), refusals in this order, nothing
// written on any:
//   "Server connection is required to post this voucher." (a Team Mode
//   client), the grant, the company gate,
//   "Valid type/quarter and component total equal to challan amount are
//   required" (type TDS/TCS, quarter Q1-Q4, amount at least 1, and the four
//   components adding up to it without leaving 64 bits; a single component
//   may be zero or negative),
//   "Payment date must be a valid date (YYYY-MM-DD)",
//   "A <type> challan with reference <reference> already exists".
// Creating a challan writes no audit row.
//
// list_tax_challans (TDS_TCS/VIEW, also on a Team Mode client): the
// challans of one financial year, quarter and tax type, compared exactly,
// by payment date, then reference, then id.
//
// allocate_tax_challan (TDS_TCS/EDIT), refusals in this order:
//   the Team Mode client, the grant, the company gate,
//   "Allocation must be positive" (before anything is looked up),
//   NotFound "Challan not found" (also another company's challan),
//   NotFound "Deduction not found" (also another company's deduction),
//   "Allocation exceeds deduction balance" (what is left of the
//   deduction's tax after its allocations from every challan),
//   "Allocation exceeds challan balance".
// One row per challan and deduction accumulates the amounts, keeping the
// first allocation's id and time. The balance reads, the row and the audit
// row are one BEGIN IMMEDIATE transaction: a second allocation waits for the
// first and then sees its amount, so two writers can never both take the
// last of a balance.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/tax/tax_records.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/app_state.h"
#include "db/sqlite.h"

namespace korva {

// The company's challan with its allocated amount and status; a challan of
// another company, or none, is the no-rows Db error.
Result<TaxChallan> load_tax_challan(const db::Connection& conn, std::string_view company_id,
                                    std::string_view challan_id);

// The challans of one year, quarter and tax type, as list_tax_challans orders them.
Result<std::vector<TaxChallan>> query_tax_challans(const db::Connection& conn, std::string_view company_id,
                                                   std::string_view financial_year, std::string_view quarter,
                                                   std::string_view tax_type);

Result<TaxChallan> create_tax_challan(const db::Connection& conn, std::string_view company_id, ChallanInput input);
Result<std::vector<TaxChallan>> list_tax_challans(const db::Connection& conn, std::string_view company_id,
                                                  const std::string& financial_year, const std::string& quarter,
                                                  const std::string& tax_type);

// The allocation on an open company connection, in its own write
// transaction (the command's work after its gate).
Result<TaxChallan> allocate_challan_amount(const db::Connection& conn, std::string_view company_id,
                                           std::string_view challan_id, std::string_view deduction_id,
                                           Money amount_paise);
Result<TaxChallan> allocate_tax_challan(const db::Connection& conn, std::string_view company_id,
                                        const std::string& challan_id, const std::string& deduction_id,
                                        Money amount_paise);

}  // namespace korva
