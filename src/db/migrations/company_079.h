// Company migration 79: the kept costing states in a table with rowids, each
// with the head of its text in a column of its own ahead of the text.
//
// Under FIFO a state holds the item's receipts not yet consumed, which grow
// with its purchases: on a long book a state outgrows what a page of an index
// b-tree holds in place (about a thousand bytes), and the table, being
// WITHOUT ROWID, was that index. Every look-up then read overflow pages, not
// only for the row it found but for each long row it compared its key with on
// the way down. Now the key (item, method, month) lives in the primary key's
// own index, whose rows stay short, and the row itself is found by its rowid.
//
// `head` is the state's first 400 characters (kKeptStateHead in
// stock_costing.h): a state of the current form has its flags and totals
// there, ahead of its layers, so a valuation with nothing to replay after the
// state reads the head and never the layers. SQLite computes it from the
// state on every write, so whatever writes a state (the valuation, a repair,
// the integrity scan's removal) keeps it, and no check is needed. Stored, it
// lies before the state in the row, within the part kept in place.
//
// The states already kept move over as they are; the triggers that remove
// them name the table and read it anew.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC079KeptStockCostHeads = R"sql(
CREATE TABLE kept_stock_costs_before_heads AS SELECT item_id, method, month, state FROM kept_stock_costs;
DROP TABLE kept_stock_costs;
CREATE TABLE kept_stock_costs (
  item_id TEXT NOT NULL,
  method TEXT NOT NULL,
  month TEXT NOT NULL,
  head TEXT GENERATED ALWAYS AS (substr(state, 1, 400)) STORED,
  state TEXT NOT NULL,
  PRIMARY KEY (item_id, method, month)
);
INSERT INTO kept_stock_costs (item_id, method, month, state)
  SELECT item_id, method, month, state FROM kept_stock_costs_before_heads;
DROP TABLE kept_stock_costs_before_heads;
)sql";

}  // namespace korva::db::migrations
