// Company migration 80: a party's opening balance made of named bills.
//
// A party's opening balance is one bill, "Opening Balance", with no row of
// its own (engine/billing.h). Books brought over from another program often
// know the bills it is made of (each with its name, date and credit period):
// party_opening_bills keeps them, one row a bill, its amount signed as the
// ledger's opening is (positive: owed to us, a debit opening; negative: owed
// by us). Their settlements are the opening bill's, rows of bill_allocations
// against no bill id, each naming the bill it settles by its reference.
//
// The rows stand only while they add up to the ledger's opening: a trigger
// removes them when the opening (its amount or side) or the party type
// changes so that they no longer do, and the ledger's opening bill is then
// one bill again. A deleted ledger takes its rows with it.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC080PartyOpeningBills = R"sql(
CREATE TABLE party_opening_bills (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  party_ledger_id TEXT NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
  bill_reference TEXT NOT NULL,
  bill_date TEXT,
  credit_days INTEGER,
  amount_paise INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
CREATE UNIQUE INDEX idx_party_opening_bills_party ON party_opening_bills(party_ledger_id, bill_reference);
CREATE TRIGGER party_opening_bills_follow_ledger AFTER UPDATE OF opening_balance_paise, opening_balance_type,
  party_type ON ledgers
  WHEN EXISTS (SELECT 1 FROM party_opening_bills WHERE party_ledger_id = NEW.id)
BEGIN
  DELETE FROM party_opening_bills WHERE party_ledger_id = NEW.id AND (NEW.party_type = 'NONE'
    OR (SELECT SUM(amount_paise) FROM party_opening_bills WHERE party_ledger_id = NEW.id)
       <> CASE WHEN NEW.opening_balance_type = 'DEBIT' THEN NEW.opening_balance_paise
               ELSE -NEW.opening_balance_paise END);
END;
)sql";

}  // namespace korva::db::migrations
