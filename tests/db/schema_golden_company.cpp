// The company file's expected tables.
#include "db/schema_golden.h"

namespace korva::testing {

// Builds the expected table list of a company file once and hands out the same constant list on
// each call. An entry gives the table name, its columns in order, its foreign keys and its
// indexes, so an empty pair of braces in the third or fourth place states that there are none.
// Full-text search tables are listed with the helper tables SQLite creates for them (config, data,
// docsize, idx) and with their two hidden columns, one named after the table and one named rank. A
// schema change that adds, moves or retypes a column needs the matching edit here.
const std::vector<GoldenTable>& golden_company_tables() {
  // A function-local static is filled on the first call, so the call to
  // golden_schema_migrations_table() below runs then and not during program start-up; its table is
  // copied into the vector. Defaults are SQL text, so 'DRAFT' keeps its own quotes inside the C++
  // string while 0 has none. The last number is the place in the primary key: voucher_sequences
  // has 1, 2, 3 for company_id, financial_year_id and voucher_type, and 0 for last_number. A TEXT
  // primary key such as id can show notnull 0, because SQLite does not imply NOT NULL for it.
  static const std::vector<GoldenTable> tables{
      golden_schema_migrations_table(),
      {"meta",
       {
           {"key", "TEXT", 0, nullptr, 1},    // v1
           {"value", "TEXT", 0, nullptr, 0},  // v1
       },
       {},
       {}},
      {"account_groups",
       {
           {"id", "TEXT", 0, nullptr, 1},          // v2
           {"company_id", "TEXT", 1, nullptr, 0},  // v2
           {"name", "TEXT", 1, nullptr, 0},        // v2
           {"nature", "TEXT", 1, nullptr, 0},      // v2
           {"parent_id", "TEXT", 0, nullptr, 0},   // v2
           {"is_system", "INTEGER", 1, "0", 0},    // v2
           {"created_at", "TEXT", 1, nullptr, 0},  // v2
       },
       {{"parent_id", "account_groups", "id", "CASCADE"}},
       {{nullptr, true, {{"company_id"}, {"parent_id"}, {"name", "NOCASE"}}}}},
      {"ledgers",
       {
           {"id", "TEXT", 0, nullptr, 1},                             // v2
           {"company_id", "TEXT", 1, nullptr, 0},                     // v2
           {"name", "TEXT", 1, nullptr, 0},                           // v2
           {"group_id", "TEXT", 1, nullptr, 0},                       // v2
           {"party_type", "TEXT", 1, "'NONE'", 0},                    // v2
           {"opening_balance_paise", "INTEGER", 1, "0", 0},           // v2
           {"opening_balance_type", "TEXT", 1, "'DEBIT'", 0},         // v2
           {"gst_registered", "INTEGER", 1, "0", 0},                  // v2
           {"gstin", "TEXT", 0, nullptr, 0},                          // v2
           {"pan", "TEXT", 0, nullptr, 0},                            // v2
           {"address", "TEXT", 0, nullptr, 0},                        // v2
           {"city", "TEXT", 0, nullptr, 0},                           // v2
           {"state", "TEXT", 0, nullptr, 0},                          // v2
           {"pincode", "TEXT", 0, nullptr, 0},                        // v2
           {"phone", "TEXT", 0, nullptr, 0},                          // v2
           {"email", "TEXT", 0, nullptr, 0},                          // v2
           {"credit_days", "INTEGER", 0, nullptr, 0},                 // v2
           {"credit_limit_paise", "INTEGER", 0, nullptr, 0},          // v2
           {"status", "TEXT", 1, "'ACTIVE'", 0},                      // v2
           {"is_system", "INTEGER", 1, "0", 0},                       // v2
           {"created_at", "TEXT", 1, nullptr, 0},                     // v2
           {"updated_at", "TEXT", 1, nullptr, 0},                     // v2
           {"bank_account_number", "TEXT", 0, nullptr, 0},            // v8
           {"bank_ifsc", "TEXT", 0, nullptr, 0},                      // v8
           {"bank_name", "TEXT", 0, nullptr, 0},                      // v8
           {"bank_branch", "TEXT", 0, nullptr, 0},                    // v8
           {"tds_applicable", "INTEGER", 1, "0", 0},                  // v11
           {"tcs_applicable", "INTEGER", 1, "0", 0},                  // v11
           {"default_price_list_id", "TEXT", 0, nullptr, 0},          // v26
           {"shipping_address", "TEXT", 0, nullptr, 0},               // v34
           {"whatsapp_notifications_enabled", "INTEGER", 1, "1", 0},  // v40
           {"email_notifications_enabled", "INTEGER", 1, "1", 0},     // v40
           {"payment_reminder_enabled", "INTEGER", 1, "1", 0},        // v40
       },
       {{"group_id", "account_groups", "id", "NO ACTION"}, {"default_price_list_id", "price_lists", "id", "NO ACTION"}},
       {{nullptr, true, {{"company_id"}, {"name", "NOCASE"}}},
        {"idx_ledgers_gstin", false, {{"gstin"}}, "gstin IS NOT NULL"}}},  // v68
      {"vouchers",
       {
           {"id", "TEXT", 0, nullptr, 1},                    // v4
           {"company_id", "TEXT", 1, nullptr, 0},            // v4
           {"financial_year_id", "TEXT", 1, nullptr, 0},     // v4
           {"voucher_type", "TEXT", 1, nullptr, 0},          // v4
           {"voucher_number", "TEXT", 1, nullptr, 0},        // v4
           {"voucher_date", "TEXT", 1, nullptr, 0},          // v4
           {"reference_number", "TEXT", 0, nullptr, 0},      // v4
           {"reference_date", "TEXT", 0, nullptr, 0},        // v4
           {"narration", "TEXT", 0, nullptr, 0},             // v4
           {"source", "TEXT", 1, "'MANUAL'", 0},             // v4
           {"status", "TEXT", 1, "'DRAFT'", 0},              // v4
           {"created_at", "TEXT", 1, nullptr, 0},            // v4
           {"updated_at", "TEXT", 1, nullptr, 0},            // v4
           {"place_of_supply", "TEXT", 0, nullptr, 0},       // v7
           {"buyer_order_number", "TEXT", 0, nullptr, 0},    // v36
           {"buyer_order_date", "TEXT", 0, nullptr, 0},      // v36
           {"delivery_note_number", "TEXT", 0, nullptr, 0},  // v36
           {"dispatch_doc_number", "TEXT", 0, nullptr, 0},   // v36
           {"dispatched_through", "TEXT", 0, nullptr, 0},    // v36
           {"destination", "TEXT", 0, nullptr, 0},           // v36
           {"payment_terms", "TEXT", 0, nullptr, 0},         // v36
           {"delivery_terms", "TEXT", 0, nullptr, 0},        // v36
           {"other_reference", "TEXT", 0, nullptr, 0},       // v36
           {"version", "INTEGER", 1, "1", 0},                // v38
           {"created_by", "TEXT", 0, nullptr, 0},            // v38
           {"created_from_device", "TEXT", 0, nullptr, 0},   // v38
           {"modified_by", "TEXT", 0, nullptr, 0},           // v38
           {"modified_from_device", "TEXT", 0, nullptr, 0},  // v38
           {"posted_by", "TEXT", 0, nullptr, 0},             // v38
           {"posted_from_device", "TEXT", 0, nullptr, 0},    // v38
           {"posted_at", "TEXT", 0, nullptr, 0},             // v38
       },
       {},
       {{nullptr, true, {{"company_id"}, {"financial_year_id"}, {"voucher_type"}, {"voucher_number"}}},
        {"idx_vouchers_voucher_date", false, {{"voucher_date"}}},
        {"idx_vouchers_financial_year_id", false, {{"financial_year_id"}}},
        // a return finds the invoice it names by number (v45)
        {"idx_vouchers_number_type", false, {{"voucher_number"}, {"voucher_type"}, {"voucher_date"}}},
        // the voucher lists' order, read a page at a time (v49)
        {"idx_vouchers_list_order", false, {{"voucher_type"}, {"voucher_date"}, {"voucher_number"}, {"id"}}},
        // the GST registers of one month by type (v48)
        {"idx_vouchers_type_status_date",
         false,
         {{"voucher_type"}, {"status"}, {"voucher_date"}, {"voucher_number"}, {"id"}}},
        // the returns naming an invoice, when it changes (v48); only the
        // vouchers that have a reference number (v53)
        {"idx_vouchers_reference_number", false, {{"reference_number"}}, "reference_number IS NOT NULL"},
        // what a ledger's postings show of their vouchers, under the id (v86)
        {"idx_vouchers_id_listing",
         false,
         {{"id"}, {"status"}, {"voucher_date"}, {"created_at"}, {"voucher_number"}, {"voucher_type"}}}}},
      {"voucher_entries",
       {
           {"id", "TEXT", 0, nullptr, 1},                              // v4
           {"voucher_id", "TEXT", 1, nullptr, 0},                      // v4
           {"ledger_id", "TEXT", 1, nullptr, 0},                       // v4
           {"debit_paise", "INTEGER", 1, "0", 0},                      // v4
           {"credit_paise", "INTEGER", 1, "0", 0},                     // v4
           {"description", "TEXT", 0, nullptr, 0},                     // v4
           {"line_order", "INTEGER", 1, "0", 0},                       // v4
           {"bank_date", "TEXT", 0, nullptr, 0},                       // v8
           {"reconciliation_status", "TEXT", 1, "'UNRECONCILED'", 0},  // v8
           {"cost_centre_id", "TEXT", 0, nullptr, 0},                  // v9
           {"voucher_status", "TEXT", 0, nullptr, 0},                  // v47
           {"voucher_date", "TEXT", 0, nullptr, 0},                    // v47
       },
       {{"voucher_id", "vouchers", "id", "CASCADE"},
        {"ledger_id", "ledgers", "id", "NO ACTION"},
        {"cost_centre_id", "cost_centres", "id", "NO ACTION"}},
       {// a ledger's posted entries by date with their amounts (v47), their
        // vouchers and lines (v86)
        {"idx_voucher_entries_ledger_posted",
         false,
         {{"ledger_id"},
          {"voucher_status"},
          {"voucher_date"},
          {"debit_paise"},
          {"credit_paise"},
          {"voucher_id"},
          {"line_order"}}}}},
      {"voucher_inventory_lines",
       {
           {"id", "TEXT", 0, nullptr, 1},                  // v4
           {"voucher_id", "TEXT", 1, nullptr, 0},          // v4
           {"item_id", "TEXT", 1, nullptr, 0},             // v4
           {"quantity_scaled", "INTEGER", 1, nullptr, 0},  // v4
           {"rate_paise", "INTEGER", 1, nullptr, 0},       // v4
           {"amount_paise", "INTEGER", 1, nullptr, 0},     // v4
           {"line_order", "INTEGER", 1, "0", 0},           // v4
           {"godown_id", "TEXT", 0, nullptr, 0},           // v5
           {"batch_id", "TEXT", 0, nullptr, 0},            // v15
           {"discount_paise", "INTEGER", 1, "0", 0},       // v27
           {"rate_is_inclusive", "INTEGER", 1, "0", 0},    // v35
       },
       {{"voucher_id", "vouchers", "id", "CASCADE"},
        {"item_id", "items", "id", "NO ACTION"},
        {"godown_id", "godowns", "id", "NO ACTION"},
        {"batch_id", "item_batches", "id", "NO ACTION"}},
       {// added for lookups on the posting and cancel paths
        {"idx_voucher_inventory_lines_item_id", false, {{"item_id"}}},
        // a voucher's goods lines in line order with what the HSN summary
        // reads (v88)
        {"idx_voucher_inventory_lines_voucher_lines",
         false,
         {{"voucher_id"}, {"line_order"}, {"item_id"}, {"quantity_scaled"}, {"amount_paise"}}},
        // the rows left without a godown, for the opening's test (v72)
        {"idx_voucher_inventory_lines_without_godown", false, {{"godown_id"}}, "godown_id IS NULL"}}},
      {"voucher_sequences",
       {
           {"company_id", "TEXT", 1, nullptr, 1},         // v4
           {"financial_year_id", "TEXT", 1, nullptr, 2},  // v4
           {"voucher_type", "TEXT", 1, nullptr, 3},       // v4
           {"last_number", "INTEGER", 1, "0", 0},         // v4
       },
       {},
       {}},
      {"inventory_movements",
       {
           {"id", "TEXT", 0, nullptr, 1},                  // v4
           {"voucher_id", "TEXT", 1, nullptr, 0},          // v4
           {"item_id", "TEXT", 1, nullptr, 0},             // v4
           {"movement_type", "TEXT", 1, nullptr, 0},       // v4
           {"quantity_scaled", "INTEGER", 1, nullptr, 0},  // v4
           {"movement_date", "TEXT", 1, nullptr, 0},       // v4
           {"reference", "TEXT", 0, nullptr, 0},           // v4
           {"created_at", "TEXT", 1, nullptr, 0},          // v4
           {"godown_id", "TEXT", 0, nullptr, 0},           // v5
           {"batch_id", "TEXT", 0, nullptr, 0},            // v15
           {"inventory_line_id", "TEXT", 0, nullptr, 0},   // v45
           {"voucher_status", "TEXT", 0, nullptr, 0},      // v47
       },
       {{"voucher_id", "vouchers", "id", "CASCADE"},
        {"item_id", "items", "id", "NO ACTION"},
        {"godown_id", "godowns", "id", "NO ACTION"},
        {"batch_id", "item_batches", "id", "NO ACTION"},
        {"inventory_line_id", "voucher_inventory_lines", "id", "NO ACTION"}},
       {{"idx_inventory_movements_voucher_id", false, {{"voucher_id"}}},
        // the rows left without a godown, for the opening's test (v72)
        {"idx_inventory_movements_without_godown", false, {{"godown_id"}}, "godown_id IS NULL"},
        // the movements of a removed inventory line, for its foreign key (v73)
        {"idx_inventory_movements_inventory_line_id", false, {{"inventory_line_id"}}, "inventory_line_id IS NOT NULL"},
        // an item's posted movements in replay order with what the sums read (v47)
        {"idx_inventory_movements_item_posted",
         false,
         {{"item_id"},
          {"voucher_status"},
          {"movement_date"},
          {"created_at"},
          {"godown_id"},
          {"movement_type"},
          {"quantity_scaled"}}}}},
      {"bill_allocations",
       {
           {"id", "TEXT", 0, nullptr, 1},                 // v6
           {"company_id", "TEXT", 1, nullptr, 0},         // v6
           {"party_ledger_id", "TEXT", 1, nullptr, 0},    // v6
           {"reference_type", "TEXT", 1, nullptr, 0},     // v6
           {"bill_reference", "TEXT", 1, nullptr, 0},     // v6
           {"bill_date", "TEXT", 0, nullptr, 0},          // v6
           {"due_date", "TEXT", 0, nullptr, 0},           // v6
           {"source_voucher_id", "TEXT", 0, nullptr, 0},  // v6
           {"against_bill_id", "TEXT", 0, nullptr, 0},    // v6
           {"amount_paise", "INTEGER", 1, nullptr, 0},    // v6
           {"created_at", "TEXT", 1, nullptr, 0},         // v6
       },
       {{"party_ledger_id", "ledgers", "id", "NO ACTION"},
        {"source_voucher_id", "vouchers", "id", "NO ACTION"},
        {"against_bill_id", "bill_allocations", "id", "NO ACTION"}},
       // a party's bills by their name (v87)
       {{"idx_bill_allocations_party_ledger_id", false, {{"party_ledger_id"}, {"bill_reference"}}},
        {"idx_bill_allocations_against_bill_id", false, {{"against_bill_id"}}, "against_bill_id IS NOT NULL"},  // v70
        // added for lookups on the posting and cancel paths
        {"idx_bill_allocations_source_voucher_id", false, {{"source_voucher_id"}}}}},
      {"cost_centres",
       {
           {"id", "TEXT", 0, nullptr, 1},          // v9
           {"company_id", "TEXT", 1, nullptr, 0},  // v9
           {"name", "TEXT", 1, nullptr, 0},        // v9
           {"parent_id", "TEXT", 0, nullptr, 0},   // v9
           {"status", "TEXT", 1, "'ACTIVE'", 0},   // v9
           {"created_at", "TEXT", 1, nullptr, 0},  // v9
       },
       {{"parent_id", "cost_centres", "id", "NO ACTION"}},
       {{nullptr, true, {{"company_id"}, {"name", "NOCASE"}}}}},
      {"audit_log",
       {
           {"id", "TEXT", 0, nullptr, 1},            // v10
           {"company_id", "TEXT", 0, nullptr, 0},    // v10
           {"entity_type", "TEXT", 1, nullptr, 0},   // v10
           {"entity_id", "TEXT", 0, nullptr, 0},     // v10
           {"action", "TEXT", 1, nullptr, 0},        // v10
           {"summary", "TEXT", 1, nullptr, 0},       // v10
           {"created_at", "TEXT", 1, nullptr, 0},    // v10
           {"performed_by", "TEXT", 0, nullptr, 0},  // v30
       },
       {},
       {}},
      {"import_batches",
       {
           {"id", "TEXT", 0, nullptr, 1},                // v31
           {"company_id", "TEXT", 1, nullptr, 0},        // v31
           {"import_type", "TEXT", 1, nullptr, 0},       // v31
           {"file_name", "TEXT", 0, nullptr, 0},         // v31
           {"performed_by", "TEXT", 0, nullptr, 0},      // v31
           {"row_count", "INTEGER", 1, nullptr, 0},      // v31
           {"success_count", "INTEGER", 1, nullptr, 0},  // v31
           {"failed_count", "INTEGER", 1, nullptr, 0},   // v31
           {"skipped_count", "INTEGER", 1, nullptr, 0},  // v31
           {"status", "TEXT", 1, nullptr, 0},            // v31
           {"created_at", "TEXT", 1, nullptr, 0},        // v31
       },
       {},
       {}},
      {"accounting_settings",
       {
           {"id", "INTEGER", 0, nullptr, 1},       // v32
           {"lock_date", "TEXT", 0, nullptr, 0},   // v32
           {"updated_at", "TEXT", 0, nullptr, 0},  // v32
       },
       {},
       {}},
      {"voucher_charges",
       {
           {"id", "TEXT", 0, nullptr, 1},                        // v37
           {"voucher_id", "TEXT", 1, nullptr, 0},                // v37
           {"charge_type", "TEXT", 1, nullptr, 0},               // v37
           {"ledger_id", "TEXT", 1, nullptr, 0},                 // v37
           {"amount_paise", "INTEGER", 1, nullptr, 0},           // v37
           {"taxable", "INTEGER", 1, "0", 0},                    // v37
           {"gst_rate_basis_points", "INTEGER", 0, nullptr, 0},  // v37
           {"cgst_paise", "INTEGER", 1, "0", 0},                 // v37
           {"sgst_paise", "INTEGER", 1, "0", 0},                 // v37
           {"igst_paise", "INTEGER", 1, "0", 0},                 // v37
           {"sac_code", "TEXT", 1, "'9965'", 0},                 // v81
       },
       {{"voucher_id", "vouchers", "id", "CASCADE"}, {"ledger_id", "ledgers", "id", "NO ACTION"}},
       {{nullptr, true, {{"voucher_id"}, {"charge_type"}}}}},
      {"units_of_measure",
       {
           {"id", "TEXT", 0, nullptr, 1},          // v3
           {"company_id", "TEXT", 1, nullptr, 0},  // v3
           {"code", "TEXT", 1, nullptr, 0},        // v3
           {"name", "TEXT", 1, nullptr, 0},        // v3
           {"is_system", "INTEGER", 1, "0", 0},    // v3
           {"created_at", "TEXT", 1, nullptr, 0},  // v3
       },
       {},
       {{nullptr, true, {{"company_id"}, {"code", "NOCASE"}}}}},
      {"items",
       {
           {"id", "TEXT", 0, nullptr, 1},                        // v3
           {"company_id", "TEXT", 1, nullptr, 0},                // v3
           {"name", "TEXT", 1, nullptr, 0},                      // v3
           {"item_code", "TEXT", 0, nullptr, 0},                 // v3
           {"item_type", "TEXT", 1, "'GOODS'", 0},               // v3
           {"hsn_sac", "TEXT", 0, nullptr, 0},                   // v3
           {"gst_rate_type", "TEXT", 1, "'TAXABLE'", 0},         // v3
           {"gst_rate_basis_points", "INTEGER", 0, nullptr, 0},  // v3
           {"unit_id", "TEXT", 1, nullptr, 0},                   // v3
           {"category", "TEXT", 0, nullptr, 0},                  // v3
           {"brand", "TEXT", 0, nullptr, 0},                     // v3
           {"description", "TEXT", 0, nullptr, 0},               // v3
           {"track_inventory", "INTEGER", 1, "0", 0},            // v3
           {"opening_qty_milli", "INTEGER", 1, "0", 0},          // v3
           {"opening_rate_paise", "INTEGER", 1, "0", 0},         // v3
           {"opening_value_paise", "INTEGER", 1, "0", 0},        // v3
           {"status", "TEXT", 1, "'ACTIVE'", 0},                 // v3
           {"created_at", "TEXT", 1, nullptr, 0},                // v3
           {"updated_at", "TEXT", 1, nullptr, 0},                // v3
           {"batch_tracking", "INTEGER", 1, "0", 0},             // v15
           {"expiry_tracking", "INTEGER", 1, "0", 0},            // v15
           {"reorder_level_milli", "INTEGER", 0, nullptr, 0},    // v15
           {"minimum_stock_milli", "INTEGER", 0, nullptr, 0},    // v15
           {"maximum_stock_milli", "INTEGER", 0, nullptr, 0},    // v15
           {"barcode", "TEXT", 0, nullptr, 0},                   // v16
           {"opening_godown_id", "TEXT", 0, nullptr, 0},         // v83
       },
       {{"unit_id", "units_of_measure", "id", "NO ACTION"}, {"opening_godown_id", "godowns", "id", "NO ACTION"}},
       {{nullptr, true, {{"company_id"}, {"name", "NOCASE"}}},
        {nullptr, true, {{"company_id"}, {"item_code", "NOCASE"}}},
        {"idx_items_barcode_unique", true, {{"company_id"}, {"barcode"}}, "barcode IS NOT NULL"}}},
      {"godowns",
       {
           {"id", "TEXT", 0, nullptr, 1},          // v5
           {"company_id", "TEXT", 1, nullptr, 0},  // v5
           {"name", "TEXT", 1, nullptr, 0},        // v5
           {"address", "TEXT", 0, nullptr, 0},     // v5
           {"status", "TEXT", 1, "'ACTIVE'", 0},   // v5
           {"is_system", "INTEGER", 1, "0", 0},    // v5
           {"created_at", "TEXT", 1, nullptr, 0},  // v5
       },
       {},
       {{nullptr, true, {{"company_id"}, {"name", "NOCASE"}}}}},
      {"item_batches",
       {
           {"id", "TEXT", 0, nullptr, 1},                  // v15
           {"company_id", "TEXT", 1, nullptr, 0},          // v15
           {"item_id", "TEXT", 1, nullptr, 0},             // v15
           {"batch_number", "TEXT", 1, nullptr, 0},        // v15
           {"manufacturing_date", "TEXT", 0, nullptr, 0},  // v15
           {"expiry_date", "TEXT", 0, nullptr, 0},         // v15
           {"godown_id", "TEXT", 0, nullptr, 0},           // v15
           {"opening_qty_milli", "INTEGER", 1, "0", 0},    // v15
           {"status", "TEXT", 1, "'ACTIVE'", 0},           // v15
           {"created_at", "TEXT", 1, nullptr, 0},          // v15
       },
       {{"item_id", "items", "id", "NO ACTION"}, {"godown_id", "godowns", "id", "NO ACTION"}},
       {{nullptr, true, {{"company_id"}, {"item_id"}, {"batch_number"}}}}},
      {"price_lists",
       {
           {"id", "TEXT", 0, nullptr, 1},          // v26
           {"company_id", "TEXT", 1, nullptr, 0},  // v26
           {"name", "TEXT", 1, nullptr, 0},        // v26
           {"status", "TEXT", 1, "'ACTIVE'", 0},   // v26
           {"created_at", "TEXT", 1, nullptr, 0},  // v26
           {"updated_at", "TEXT", 1, nullptr, 0},  // v26
       },
       {},
       {{nullptr, true, {{"company_id"}, {"name", "NOCASE"}}}}},
      {"price_list_items",
       {
           {"id", "TEXT", 0, nullptr, 1},              // v26
           {"price_list_id", "TEXT", 1, nullptr, 0},   // v26
           {"item_id", "TEXT", 1, nullptr, 0},         // v26
           {"rate_paise", "INTEGER", 1, nullptr, 0},   // v26
           {"effective_from", "TEXT", 1, nullptr, 0},  // v26
           {"effective_to", "TEXT", 0, nullptr, 0},    // v26
           {"created_at", "TEXT", 1, nullptr, 0},      // v26
       },
       {{"price_list_id", "price_lists", "id", "NO ACTION"}, {"item_id", "items", "id", "NO ACTION"}},
       {}},
      {"bom_headers",
       {
           {"id", "TEXT", 0, nullptr, 1},                // v28
           {"company_id", "TEXT", 1, nullptr, 0},        // v28
           {"finished_item_id", "TEXT", 1, nullptr, 0},  // v28
           {"status", "TEXT", 1, "'ACTIVE'", 0},         // v28
           {"created_at", "TEXT", 1, nullptr, 0},        // v28
           {"updated_at", "TEXT", 1, nullptr, 0},        // v28
       },
       {{"finished_item_id", "items", "id", "NO ACTION"}},
       {{nullptr, true, {{"company_id"}, {"finished_item_id"}}}}},
      {"bom_components",
       {
           {"id", "TEXT", 0, nullptr, 1},                           // v28
           {"bom_header_id", "TEXT", 1, nullptr, 0},                // v28
           {"component_item_id", "TEXT", 1, nullptr, 0},            // v28
           {"quantity_per_unit_scaled", "INTEGER", 1, nullptr, 0},  // v28
           {"line_order", "INTEGER", 1, nullptr, 0},                // v28
       },
       {{"bom_header_id", "bom_headers", "id", "NO ACTION"}, {"component_item_id", "items", "id", "NO ACTION"}},
       {}},
      {"quotations",
       {
           {"id", "TEXT", 0, nullptr, 1},                        // v22
           {"company_id", "TEXT", 1, nullptr, 0},                // v22
           {"financial_year_id", "TEXT", 1, nullptr, 0},         // v22
           {"quotation_number", "TEXT", 1, nullptr, 0},          // v22
           {"quotation_date", "TEXT", 1, nullptr, 0},            // v22
           {"customer_ledger_id", "TEXT", 1, nullptr, 0},        // v22
           {"valid_until", "TEXT", 0, nullptr, 0},               // v22
           {"place_of_supply", "TEXT", 0, nullptr, 0},           // v22
           {"document_mode", "TEXT", 1, "'QUOTATION'", 0},       // v22
           {"status", "TEXT", 1, "'DRAFT'", 0},                  // v22
           {"terms", "TEXT", 0, nullptr, 0},                     // v22
           {"narration", "TEXT", 0, nullptr, 0},                 // v22
           {"taxable_paise", "INTEGER", 1, "0", 0},              // v22
           {"cgst_paise", "INTEGER", 1, "0", 0},                 // v22
           {"sgst_paise", "INTEGER", 1, "0", 0},                 // v22
           {"igst_paise", "INTEGER", 1, "0", 0},                 // v22
           {"grand_total_paise", "INTEGER", 1, "0", 0},          // v22
           {"converted_sales_order_id", "TEXT", 0, nullptr, 0},  // v22
           {"converted_voucher_id", "TEXT", 0, nullptr, 0},      // v22
           {"created_at", "TEXT", 1, nullptr, 0},                // v22
           {"updated_at", "TEXT", 1, nullptr, 0},                // v22
       },
       {{"customer_ledger_id", "ledgers", "id", "NO ACTION"}},
       {{nullptr, true, {{"company_id"}, {"quotation_number"}}}}},
      {"quotation_lines",
       {
           {"id", "TEXT", 0, nullptr, 1},                        // v22
           {"quotation_id", "TEXT", 1, nullptr, 0},              // v22
           {"item_id", "TEXT", 1, nullptr, 0},                   // v22
           {"quantity_scaled", "INTEGER", 1, nullptr, 0},        // v22
           {"rate_paise", "INTEGER", 1, nullptr, 0},             // v22
           {"discount_paise", "INTEGER", 1, "0", 0},             // v22
           {"taxable_paise", "INTEGER", 1, nullptr, 0},          // v22
           {"gst_rate_basis_points", "INTEGER", 0, nullptr, 0},  // v22
           {"cgst_paise", "INTEGER", 1, "0", 0},                 // v22
           {"sgst_paise", "INTEGER", 1, "0", 0},                 // v22
           {"igst_paise", "INTEGER", 1, "0", 0},                 // v22
           {"line_order", "INTEGER", 1, nullptr, 0},             // v22
       },
       {{"quotation_id", "quotations", "id", "NO ACTION"}, {"item_id", "items", "id", "NO ACTION"}},
       {}},
      {"sales_orders",
       {
           {"id", "TEXT", 0, nullptr, 1},                      // v22
           {"company_id", "TEXT", 1, nullptr, 0},              // v22
           {"financial_year_id", "TEXT", 1, nullptr, 0},       // v22
           {"order_number", "TEXT", 1, nullptr, 0},            // v22
           {"order_date", "TEXT", 1, nullptr, 0},              // v22
           {"customer_ledger_id", "TEXT", 1, nullptr, 0},      // v22
           {"expected_delivery_date", "TEXT", 0, nullptr, 0},  // v22
           {"place_of_supply", "TEXT", 0, nullptr, 0},         // v22
           {"status", "TEXT", 1, "'DRAFT'", 0},                // v22
           {"terms", "TEXT", 0, nullptr, 0},                   // v22
           {"narration", "TEXT", 0, nullptr, 0},               // v22
           {"source_quotation_id", "TEXT", 0, nullptr, 0},     // v22
           {"taxable_paise", "INTEGER", 1, "0", 0},            // v22
           {"cgst_paise", "INTEGER", 1, "0", 0},               // v22
           {"sgst_paise", "INTEGER", 1, "0", 0},               // v22
           {"igst_paise", "INTEGER", 1, "0", 0},               // v22
           {"grand_total_paise", "INTEGER", 1, "0", 0},        // v22
           {"created_at", "TEXT", 1, nullptr, 0},              // v22
           {"updated_at", "TEXT", 1, nullptr, 0},              // v22
       },
       {{"customer_ledger_id", "ledgers", "id", "NO ACTION"}, {"source_quotation_id", "quotations", "id", "NO ACTION"}},
       {{nullptr, true, {{"company_id"}, {"order_number"}}}}},
      {"sales_order_lines",
       {
           {"id", "TEXT", 0, nullptr, 1},                        // v22
           {"sales_order_id", "TEXT", 1, nullptr, 0},            // v22
           {"item_id", "TEXT", 1, nullptr, 0},                   // v22
           {"quantity_scaled", "INTEGER", 1, nullptr, 0},        // v22
           {"invoiced_quantity_scaled", "INTEGER", 1, "0", 0},   // v22
           {"rate_paise", "INTEGER", 1, nullptr, 0},             // v22
           {"discount_paise", "INTEGER", 1, "0", 0},             // v22
           {"taxable_paise", "INTEGER", 1, nullptr, 0},          // v22
           {"gst_rate_basis_points", "INTEGER", 0, nullptr, 0},  // v22
           {"cgst_paise", "INTEGER", 1, "0", 0},                 // v22
           {"sgst_paise", "INTEGER", 1, "0", 0},                 // v22
           {"igst_paise", "INTEGER", 1, "0", 0},                 // v22
           {"line_order", "INTEGER", 1, nullptr, 0},             // v22
       },
       {{"sales_order_id", "sales_orders", "id", "NO ACTION"}, {"item_id", "items", "id", "NO ACTION"}},
       {}},
      {"purchase_orders",
       {
           {"id", "TEXT", 0, nullptr, 1},                      // v23
           {"company_id", "TEXT", 1, nullptr, 0},              // v23
           {"financial_year_id", "TEXT", 1, nullptr, 0},       // v23
           {"order_number", "TEXT", 1, nullptr, 0},            // v23
           {"order_date", "TEXT", 1, nullptr, 0},              // v23
           {"supplier_ledger_id", "TEXT", 1, nullptr, 0},      // v23
           {"expected_delivery_date", "TEXT", 0, nullptr, 0},  // v23
           {"place_of_supply", "TEXT", 0, nullptr, 0},         // v23
           {"status", "TEXT", 1, "'DRAFT'", 0},                // v23
           {"terms", "TEXT", 0, nullptr, 0},                   // v23
           {"narration", "TEXT", 0, nullptr, 0},               // v23
           {"taxable_paise", "INTEGER", 1, "0", 0},            // v23
           {"cgst_paise", "INTEGER", 1, "0", 0},               // v23
           {"sgst_paise", "INTEGER", 1, "0", 0},               // v23
           {"igst_paise", "INTEGER", 1, "0", 0},               // v23
           {"grand_total_paise", "INTEGER", 1, "0", 0},        // v23
           {"created_at", "TEXT", 1, nullptr, 0},              // v23
           {"updated_at", "TEXT", 1, nullptr, 0},              // v23
       },
       {{"supplier_ledger_id", "ledgers", "id", "NO ACTION"}},
       {{nullptr, true, {{"company_id"}, {"order_number"}}}}},
      {"purchase_order_lines",
       {
           {"id", "TEXT", 0, nullptr, 1},                        // v23
           {"purchase_order_id", "TEXT", 1, nullptr, 0},         // v23
           {"item_id", "TEXT", 1, nullptr, 0},                   // v23
           {"quantity_scaled", "INTEGER", 1, nullptr, 0},        // v23
           {"received_quantity_scaled", "INTEGER", 1, "0", 0},   // v23
           {"rate_paise", "INTEGER", 1, nullptr, 0},             // v23
           {"taxable_paise", "INTEGER", 1, nullptr, 0},          // v23
           {"gst_rate_basis_points", "INTEGER", 0, nullptr, 0},  // v23
           {"cgst_paise", "INTEGER", 1, "0", 0},                 // v23
           {"sgst_paise", "INTEGER", 1, "0", 0},                 // v23
           {"igst_paise", "INTEGER", 1, "0", 0},                 // v23
           {"line_order", "INTEGER", 1, nullptr, 0},             // v23
       },
       {{"purchase_order_id", "purchase_orders", "id", "NO ACTION"}, {"item_id", "items", "id", "NO ACTION"}},
       {}},
      {"delivery_notes",
       {
           {"id", "TEXT", 0, nullptr, 1},                    // v24
           {"company_id", "TEXT", 1, nullptr, 0},            // v24
           {"financial_year_id", "TEXT", 1, nullptr, 0},     // v24
           {"voucher_id", "TEXT", 1, nullptr, 0},            // v24
           {"delivery_note_number", "TEXT", 1, nullptr, 0},  // v24
           {"delivery_date", "TEXT", 1, nullptr, 0},         // v24
           {"customer_ledger_id", "TEXT", 1, nullptr, 0},    // v24
           {"place_of_supply", "TEXT", 0, nullptr, 0},       // v24
           {"narration", "TEXT", 0, nullptr, 0},             // v24
           {"status", "TEXT", 1, "'ACTIVE'", 0},             // v24
           {"converted_voucher_id", "TEXT", 0, nullptr, 0},  // v24
           {"created_at", "TEXT", 1, nullptr, 0},            // v24
           {"updated_at", "TEXT", 1, nullptr, 0},            // v24
       },
       {{"voucher_id", "vouchers", "id", "NO ACTION"}, {"customer_ledger_id", "ledgers", "id", "NO ACTION"}},
       {}},
      {"delivery_note_lines",
       {
           {"id", "TEXT", 0, nullptr, 1},                  // v24
           {"delivery_note_id", "TEXT", 1, nullptr, 0},    // v24
           {"item_id", "TEXT", 1, nullptr, 0},             // v24
           {"quantity_scaled", "INTEGER", 1, nullptr, 0},  // v24
           {"rate_paise", "INTEGER", 1, nullptr, 0},       // v24
           {"line_order", "INTEGER", 1, nullptr, 0},       // v24
       },
       {{"delivery_note_id", "delivery_notes", "id", "NO ACTION"}, {"item_id", "items", "id", "NO ACTION"}},
       {}},
      {"receipt_notes",
       {
           {"id", "TEXT", 0, nullptr, 1},                    // v24
           {"company_id", "TEXT", 1, nullptr, 0},            // v24
           {"financial_year_id", "TEXT", 1, nullptr, 0},     // v24
           {"voucher_id", "TEXT", 1, nullptr, 0},            // v24
           {"receipt_note_number", "TEXT", 1, nullptr, 0},   // v24
           {"receipt_date", "TEXT", 1, nullptr, 0},          // v24
           {"supplier_ledger_id", "TEXT", 1, nullptr, 0},    // v24
           {"place_of_supply", "TEXT", 0, nullptr, 0},       // v24
           {"narration", "TEXT", 0, nullptr, 0},             // v24
           {"status", "TEXT", 1, "'ACTIVE'", 0},             // v24
           {"converted_voucher_id", "TEXT", 0, nullptr, 0},  // v24
           {"created_at", "TEXT", 1, nullptr, 0},            // v24
           {"updated_at", "TEXT", 1, nullptr, 0},            // v24
       },
       {{"voucher_id", "vouchers", "id", "NO ACTION"}, {"supplier_ledger_id", "ledgers", "id", "NO ACTION"}},
       {}},
      {"receipt_note_lines",
       {
           {"id", "TEXT", 0, nullptr, 1},                  // v24
           {"receipt_note_id", "TEXT", 1, nullptr, 0},     // v24
           {"item_id", "TEXT", 1, nullptr, 0},             // v24
           {"quantity_scaled", "INTEGER", 1, nullptr, 0},  // v24
           {"rate_paise", "INTEGER", 1, nullptr, 0},       // v24
           {"line_order", "INTEGER", 1, nullptr, 0},       // v24
       },
       {{"receipt_note_id", "receipt_notes", "id", "NO ACTION"}, {"item_id", "items", "id", "NO ACTION"}},
       {}},
      {"print_template_settings",
       {
           {"company_id", "TEXT", 0, nullptr, 1},            // v25
           {"bank_name", "TEXT", 0, nullptr, 0},             // v25
           {"bank_account_number", "TEXT", 0, nullptr, 0},   // v25
           {"bank_ifsc", "TEXT", 0, nullptr, 0},             // v25
           {"bank_branch", "TEXT", 0, nullptr, 0},           // v25
           {"show_bank_details", "INTEGER", 1, "0", 0},      // v25
           {"terms_and_conditions", "TEXT", 0, nullptr, 0},  // v25
           {"footer_note", "TEXT", 0, nullptr, 0},           // v25
           {"updated_at", "TEXT", 1, nullptr, 0},            // v25
       },
       {},
       {}},
      {"tax_sections",
       {
           {"id", "TEXT", 0, nullptr, 1},                    // v11
           {"company_id", "TEXT", 1, nullptr, 0},            // v11
           {"tax_type", "TEXT", 1, nullptr, 0},              // v11
           {"section_code", "TEXT", 1, nullptr, 0},          // v11
           {"display_name", "TEXT", 1, nullptr, 0},          // v11
           {"rate_basis_points", "INTEGER", 1, nullptr, 0},  // v11
           {"effective_from", "TEXT", 1, nullptr, 0},        // v11
           {"effective_to", "TEXT", 0, nullptr, 0},          // v11
           {"status", "TEXT", 1, "'ACTIVE'", 0},             // v11
           {"created_at", "TEXT", 1, nullptr, 0},            // v11
       },
       {},
       {{nullptr, true, {{"company_id"}, {"tax_type"}, {"section_code"}, {"effective_from"}}}}},
      {"tax_deductions",
       {
           {"id", "TEXT", 0, nullptr, 1},                    // v11
           {"company_id", "TEXT", 1, nullptr, 0},            // v11
           {"source_voucher_id", "TEXT", 1, nullptr, 0},     // v11
           {"deduction_voucher_id", "TEXT", 1, nullptr, 0},  // v11
           {"party_ledger_id", "TEXT", 1, nullptr, 0},       // v11
           {"tax_type", "TEXT", 1, nullptr, 0},              // v11
           {"section_id", "TEXT", 1, nullptr, 0},            // v11
           {"base_amount_paise", "INTEGER", 1, nullptr, 0},  // v11
           {"rate_basis_points", "INTEGER", 1, nullptr, 0},  // v11
           {"tax_amount_paise", "INTEGER", 1, nullptr, 0},   // v11
           {"created_at", "TEXT", 1, nullptr, 0},            // v11
       },
       {{"source_voucher_id", "vouchers", "id", "NO ACTION"},
        {"deduction_voucher_id", "vouchers", "id", "NO ACTION"},
        {"party_ledger_id", "ledgers", "id", "NO ACTION"},
        {"section_id", "tax_sections", "id", "NO ACTION"}},
       {// added for lookups on the posting and cancel paths
        {"idx_tax_deductions_source_voucher_id", false, {{"source_voucher_id"}}},
        {"idx_tax_deductions_deduction_voucher_id", false, {{"deduction_voucher_id"}}}}},
      {"itc_reconciliation_records",
       {
           {"id", "TEXT", 0, nullptr, 1},                         // v12
           {"company_id", "TEXT", 1, nullptr, 0},                 // v12
           {"supplier_gstin", "TEXT", 1, nullptr, 0},             // v12
           {"invoice_number", "TEXT", 1, nullptr, 0},             // v12
           {"invoice_date", "TEXT", 1, nullptr, 0},               // v12
           {"taxable_value_paise", "INTEGER", 1, nullptr, 0},     // v12
           {"igst_paise", "INTEGER", 1, "0", 0},                  // v12
           {"cgst_paise", "INTEGER", 1, "0", 0},                  // v12
           {"sgst_paise", "INTEGER", 1, "0", 0},                  // v12
           {"document_type", "TEXT", 1, "'B2B'", 0},              // v12
           {"source_period", "TEXT", 1, nullptr, 0},              // v12
           {"match_status", "TEXT", 1, "'MISSING_IN_BOOKS'", 0},  // v12
           {"matched_voucher_id", "TEXT", 0, nullptr, 0},         // v12
           {"imported_at", "TEXT", 1, nullptr, 0},                // v12
           {"cess_paise", "INTEGER", 1, "0", 0},                  // v19
           {"reviewed", "INTEGER", 1, "0", 0},                    // v19
           {"review_note", "TEXT", 0, nullptr, 0},                // v19
           {"linked_voucher_id", "TEXT", 0, nullptr, 0},          // v19
           {"ignored_reason", "TEXT", 0, nullptr, 0},             // v19
       },
       {{"matched_voucher_id", "vouchers", "id", "NO ACTION"}, {"linked_voucher_id", "vouchers", "id", "NO ACTION"}},
       {{nullptr, true, {{"company_id"}, {"source_period"}, {"supplier_gstin"}, {"invoice_number"}}},
        // the records naming a removed voucher, for its foreign keys (v73)
        {"idx_itc_records_matched_voucher_id", false, {{"matched_voucher_id"}}, "matched_voucher_id IS NOT NULL"},
        {"idx_itc_records_linked_voucher_id", false, {{"linked_voucher_id"}}, "linked_voucher_id IS NOT NULL"}}},
      {"e_invoice_records",
       {
           {"id", "TEXT", 0, nullptr, 1},                   // v13
           {"company_id", "TEXT", 1, nullptr, 0},           // v13
           {"source_voucher_id", "TEXT", 1, nullptr, 0},    // v13
           {"provider", "TEXT", 1, nullptr, 0},             // v13
           {"irn", "TEXT", 1, nullptr, 0},                  // v13
           {"ack_no", "TEXT", 1, nullptr, 0},               // v13
           {"ack_date", "TEXT", 1, nullptr, 0},             // v13
           {"status", "TEXT", 1, "'GENERATED'", 0},         // v13
           {"is_test", "INTEGER", 1, "1", 0},               // v13
           {"created_at", "TEXT", 1, nullptr, 0},           // v13
           {"environment", "TEXT", 1, "'MOCK'", 0},         // v18
           {"request_fingerprint", "TEXT", 0, nullptr, 0},  // v18
           {"signed_qr_code", "TEXT", 0, nullptr, 0},       // v18
           {"cancel_reason", "TEXT", 0, nullptr, 0},        // v18
           {"cancelled_at", "TEXT", 0, nullptr, 0},         // v18
       },
       {{"source_voucher_id", "vouchers", "id", "NO ACTION"}},
       {}},
      {"eway_bill_records",
       {
           {"id", "TEXT", 0, nullptr, 1},                 // v14
           {"company_id", "TEXT", 1, nullptr, 0},         // v14
           {"source_voucher_id", "TEXT", 1, nullptr, 0},  // v14
           {"provider", "TEXT", 1, nullptr, 0},           // v14
           {"eway_bill_number", "TEXT", 1, nullptr, 0},   // v14
           {"dispatch_from", "TEXT", 0, nullptr, 0},      // v14
           {"ship_to", "TEXT", 0, nullptr, 0},            // v14
           {"transporter_id", "TEXT", 0, nullptr, 0},     // v14
           {"transporter_name", "TEXT", 0, nullptr, 0},   // v14
           {"vehicle_number", "TEXT", 0, nullptr, 0},     // v14
           {"transport_mode", "TEXT", 0, nullptr, 0},     // v14
           {"distance_km", "INTEGER", 0, nullptr, 0},     // v14
           {"document_number", "TEXT", 0, nullptr, 0},    // v14
           {"document_date", "TEXT", 0, nullptr, 0},      // v14
           {"generated_at", "TEXT", 1, nullptr, 0},       // v14
           {"valid_until", "TEXT", 0, nullptr, 0},        // v14
           {"status", "TEXT", 1, "'GENERATED'", 0},       // v14
           {"is_test", "INTEGER", 1, "1", 0},             // v14
           {"created_at", "TEXT", 1, nullptr, 0},         // v14
           {"environment", "TEXT", 1, "'MOCK'", 0},       // v18
           {"source_irn", "TEXT", 0, nullptr, 0},         // v18
           {"cancel_reason", "TEXT", 0, nullptr, 0},      // v18
           {"cancelled_at", "TEXT", 0, nullptr, 0},       // v18
       },
       {{"source_voucher_id", "vouchers", "id", "NO ACTION"}},
       {{"idx_eway_bill_records_created", false, {{"created_at"}, {"id"}}}}},  // v68
      {"gst_integration_config",
       {
           {"id", "TEXT", 0, nullptr, 1},                       // v18
           {"company_id", "TEXT", 1, nullptr, 0},               // v18
           {"purpose", "TEXT", 1, nullptr, 0},                  // v18
           {"environment", "TEXT", 1, "'MOCK'", 0},             // v18
           {"provider", "TEXT", 0, nullptr, 0},                 // v18
           {"gateway_base_url", "TEXT", 0, nullptr, 0},         // v18
           {"client_id", "TEXT", 0, nullptr, 0},                // v18
           {"credential_source", "TEXT", 1, "'GATEWAY'", 0},    // v18
           {"access_token", "TEXT", 0, nullptr, 0},             // v18
           {"access_token_expires_at", "TEXT", 0, nullptr, 0},  // v18
           {"updated_at", "TEXT", 1, nullptr, 0},               // v18
       },
       {},
       {{nullptr, true, {{"company_id"}, {"purpose"}}}}},
      {"gst_gstin_authorization",
       {
           {"id", "TEXT", 0, nullptr, 1},                 // v18
           {"company_id", "TEXT", 1, nullptr, 0},         // v18
           {"purpose", "TEXT", 1, nullptr, 0},            // v18
           {"gstin", "TEXT", 1, nullptr, 0},              // v18
           {"status", "TEXT", 1, "'NOT_CONFIGURED'", 0},  // v18
           {"message", "TEXT", 0, nullptr, 0},            // v18
           {"updated_at", "TEXT", 1, nullptr, 0},         // v18
       },
       {},
       {{nullptr, true, {{"company_id"}, {"purpose"}, {"gstin"}}}}},
      {"company_compliance_settings",
       {
           {"company_id", "TEXT", 0, nullptr, 1},                   // v39
           {"einvoice_status", "TEXT", 1, "'REVIEW_REQUIRED'", 0},  // v39
           {"einvoice_effective_from", "TEXT", 0, nullptr, 0},      // v39
           {"einvoice_exempt", "INTEGER", 1, "0", 0},               // v39
           {"einvoice_exemption_reason", "TEXT", 0, nullptr, 0},    // v39
           {"einvoice_mode", "TEXT", 1, "'MANUAL'", 0},             // v39
           {"ewaybill_mode", "TEXT", 1, "'MANUAL'", 0},             // v39
           {"ewaybill_threshold_paise", "INTEGER", 0, nullptr, 0},  // v39
           {"ewaybill_effective_from", "TEXT", 0, nullptr, 0},      // v39
           {"created_at", "TEXT", 1, nullptr, 0},                   // v39
           {"updated_at", "TEXT", 1, nullptr, 0},                   // v39
       },
       {},
       {}},
      {"compliance_jobs",
       {
           {"id", "TEXT", 0, nullptr, 1},                  // v39
           {"company_id", "TEXT", 1, nullptr, 0},          // v39
           {"source_voucher_id", "TEXT", 1, nullptr, 0},   // v39
           {"compliance_type", "TEXT", 1, nullptr, 0},     // v39
           {"status", "TEXT", 1, "'QUEUED'", 0},           // v39
           {"attempt_count", "INTEGER", 1, "0", 0},        // v39
           {"last_error_code", "TEXT", 0, nullptr, 0},     // v39
           {"last_error_message", "TEXT", 0, nullptr, 0},  // v39
           {"last_attempt_at", "TEXT", 0, nullptr, 0},     // v39
           {"result_record_id", "TEXT", 0, nullptr, 0},    // v39
           {"created_at", "TEXT", 1, nullptr, 0},          // v39
           {"updated_at", "TEXT", 1, nullptr, 0},          // v39
       },
       {{"source_voucher_id", "vouchers", "id", "NO ACTION"}},
       {{nullptr, true, {{"company_id"}, {"source_voucher_id"}, {"compliance_type"}}},
        {"idx_compliance_jobs_status", false, {{"company_id"}, {"status"}}},
        // the jobs of a removed voucher, for its foreign key (v73)
        {"idx_compliance_jobs_source_voucher_id", false, {{"source_voucher_id"}}}}},
      {"company_tax_profile",
       {
           {"company_id", "TEXT", 0, nullptr, 1},                 // v42
           {"legal_name", "TEXT", 1, "''", 0},                    // v42
           {"trade_name", "TEXT", 0, nullptr, 0},                 // v42
           {"pan", "TEXT", 0, nullptr, 0},                        // v42
           {"gstin", "TEXT", 0, nullptr, 0},                      // v42
           {"tan", "TEXT", 0, nullptr, 0},                        // v42
           {"assessee_type", "TEXT", 1, "'OTHER'", 0},            // v42
           {"state", "TEXT", 0, nullptr, 0},                      // v42
           {"gst_registration", "TEXT", 1, "'UNREGISTERED'", 0},  // v42
           {"gst_taxpayer_type", "TEXT", 0, nullptr, 0},          // v42
           {"gst_return_frequency", "TEXT", 0, nullptr, 0},       // v42
           {"responsible_person", "TEXT", 0, nullptr, 0},         // v42
           {"deductor_type", "TEXT", 0, nullptr, 0},              // v42
           {"updated_at", "TEXT", 1, nullptr, 0},                 // v42
       },
       {},
       {}},
      {"tax_filing_work",
       {
           {"id", "TEXT", 0, nullptr, 1},                         // v42
           {"company_id", "TEXT", 1, nullptr, 0},                 // v42
           {"tax_type", "TEXT", 1, nullptr, 0},                   // v42
           {"return_form", "TEXT", 1, nullptr, 0},                // v42
           {"financial_year", "TEXT", 1, nullptr, 0},             // v42
           {"assessment_year", "TEXT", 0, nullptr, 0},            // v42
           {"period", "TEXT", 0, nullptr, 0},                     // v42
           {"form_version", "TEXT", 1, nullptr, 0},               // v42
           {"status", "TEXT", 1, nullptr, 0},                     // v42
           {"source_from", "TEXT", 1, nullptr, 0},                // v42
           {"source_to", "TEXT", 1, nullptr, 0},                  // v42
           {"source_voucher_count", "INTEGER", 1, nullptr, 0},    // v42
           {"source_fingerprint", "TEXT", 1, nullptr, 0},         // v42
           {"summary_json", "TEXT", 1, nullptr, 0},               // v42
           {"prepared_at", "TEXT", 1, nullptr, 0},                // v42
           {"reviewed_by", "TEXT", 0, nullptr, 0},                // v42
           {"reviewed_at", "TEXT", 0, nullptr, 0},                // v42
           {"review_note", "TEXT", 0, nullptr, 0},                // v42
           {"filed_at", "TEXT", 0, nullptr, 0},                   // v42
           {"acknowledgement_reference", "TEXT", 0, nullptr, 0},  // v42
           {"provider_id", "TEXT", 0, nullptr, 0},                // v42
           {"last_error_category", "TEXT", 0, nullptr, 0},        // v42
           {"statement_kind", "TEXT", 1, "'ORIGINAL'", 0},        // v42
           {"original_filing_id", "TEXT", 0, nullptr, 0},         // v42
           {"updated_at", "TEXT", 1, nullptr, 0},                 // v42
       },
       {},
       {{"idx_tax_filing_work_company", false, {{"company_id"}, {"tax_type"}, {"financial_year"}}}}},
      {"tax_validation_issue",
       {
           {"id", "TEXT", 0, nullptr, 1},                // v42
           {"filing_id", "TEXT", 1, nullptr, 0},         // v42
           {"code", "TEXT", 1, nullptr, 0},              // v42
           {"tax_type", "TEXT", 1, nullptr, 0},          // v42
           {"return_form", "TEXT", 1, nullptr, 0},       // v42
           {"field_section", "TEXT", 0, nullptr, 0},     // v42
           {"message", "TEXT", 1, nullptr, 0},           // v42
           {"source_reference", "TEXT", 0, nullptr, 0},  // v42
           {"severity", "TEXT", 1, nullptr, 0},          // v42
           {"created_at", "TEXT", 1, nullptr, 0},        // v42
       },
       {{"filing_id", "tax_filing_work", "id", "NO ACTION"}},
       {}},
      {"income_tax_adjustment",
       {
           {"id", "TEXT", 0, nullptr, 1},                // v42
           {"company_id", "TEXT", 1, nullptr, 0},        // v42
           {"financial_year", "TEXT", 1, nullptr, 0},    // v42
           {"assessment_year", "TEXT", 1, nullptr, 0},   // v42
           {"category", "TEXT", 1, nullptr, 0},          // v42
           {"amount_paise", "INTEGER", 1, nullptr, 0},   // v42
           {"reason", "TEXT", 1, nullptr, 0},            // v42
           {"source", "TEXT", 1, nullptr, 0},            // v42
           {"is_manual", "INTEGER", 1, nullptr, 0},      // v42
           {"review_status", "TEXT", 1, nullptr, 0},     // v42
           {"created_at", "TEXT", 1, nullptr, 0},        // v42
           {"updated_at", "TEXT", 1, nullptr, 0},        // v42
           {"direction", "TEXT", 1, "'ADD'", 0},         // v43
           {"source_reference", "TEXT", 0, nullptr, 0},  // v43
       },
       {},
       {}},
      {"tax_challan_working",
       {
           {"id", "TEXT", 0, nullptr, 1},                 // v43
           {"company_id", "TEXT", 1, nullptr, 0},         // v43
           {"tax_type", "TEXT", 1, nullptr, 0},           // v43
           {"challan_reference", "TEXT", 1, nullptr, 0},  // v43
           {"bsr_code", "TEXT", 0, nullptr, 0},           // v43
           {"payment_date", "TEXT", 1, nullptr, 0},       // v43
           {"amount_paise", "INTEGER", 1, nullptr, 0},    // v43
           {"tax_paise", "INTEGER", 1, nullptr, 0},       // v43
           {"interest_paise", "INTEGER", 1, "0", 0},      // v43
           {"fee_paise", "INTEGER", 1, "0", 0},           // v43
           {"other_paise", "INTEGER", 1, "0", 0},         // v43
           {"financial_year", "TEXT", 1, nullptr, 0},     // v43
           {"quarter", "TEXT", 1, nullptr, 0},            // v43
           {"created_at", "TEXT", 1, nullptr, 0},         // v43
           {"updated_at", "TEXT", 1, nullptr, 0},         // v43
       },
       {},
       {{nullptr, true, {{"company_id"}, {"tax_type"}, {"challan_reference"}}},
        {"idx_tax_challan_company", false, {{"company_id"}, {"financial_year"}, {"quarter"}, {"tax_type"}}}}},
      {"tax_challan_allocation",
       {
           {"id", "TEXT", 0, nullptr, 1},               // v43
           {"company_id", "TEXT", 1, nullptr, 0},       // v43
           {"challan_id", "TEXT", 1, nullptr, 0},       // v43
           {"deduction_id", "TEXT", 1, nullptr, 0},     // v43
           {"amount_paise", "INTEGER", 1, nullptr, 0},  // v43
           {"created_at", "TEXT", 1, nullptr, 0},       // v43
       },
       {{"challan_id", "tax_challan_working", "id", "NO ACTION"},
        {"deduction_id", "tax_deductions", "id", "NO ACTION"}},
       {{nullptr, true, {{"challan_id"}, {"deduction_id"}}}}},
      {"item_external_mappings",
       {
           {"id", "TEXT", 0, nullptr, 1},                   // v17
           {"company_id", "TEXT", 1, nullptr, 0},           // v17
           {"item_id", "TEXT", 1, nullptr, 0},              // v17
           {"source", "TEXT", 1, nullptr, 0},               // v17
           {"external_sku", "TEXT", 1, nullptr, 0},         // v17
           {"external_product_id", "TEXT", 0, nullptr, 0},  // v17
           {"external_title", "TEXT", 0, nullptr, 0},       // v17
           {"status", "TEXT", 1, "'ACTIVE'", 0},            // v17
           {"created_at", "TEXT", 1, nullptr, 0},           // v17
       },
       {{"item_id", "items", "id", "NO ACTION"}},
       {{nullptr, true, {{"company_id"}, {"source"}, {"external_sku"}}},
        {"idx_item_external_mappings_item", false, {{"item_id"}}}}},  // v60
      {"ecommerce_import_sessions",
       {
           {"id", "TEXT", 0, nullptr, 1},                         // v17
           {"company_id", "TEXT", 1, nullptr, 0},                 // v17
           {"source", "TEXT", 1, nullptr, 0},                     // v17
           {"file_label", "TEXT", 1, nullptr, 0},                 // v17
           {"content_hash", "TEXT", 1, nullptr, 0},               // v17
           {"record_count", "INTEGER", 1, "0", 0},                // v17
           {"imported_at", "TEXT", 1, nullptr, 0},                // v17
           {"skipped_cancel_count", "INTEGER", 1, "0", 0},        // v44
           {"skipped_unknown_type_count", "INTEGER", 1, "0", 0},  // v44
           {"total_row_count", "INTEGER", 1, "0", 0},             // v44
       },
       {},
       {{nullptr, true, {{"company_id"}, {"source"}, {"content_hash"}}}}},
      {"ecommerce_normalized_records",
       {
           {"id", "TEXT", 0, nullptr, 1},                       // v17
           {"company_id", "TEXT", 1, nullptr, 0},               // v17
           {"import_session_id", "TEXT", 1, nullptr, 0},        // v17
           {"source", "TEXT", 1, nullptr, 0},                   // v17
           {"record_type", "TEXT", 1, nullptr, 0},              // v17
           {"order_reference", "TEXT", 1, nullptr, 0},          // v17
           {"order_date", "TEXT", 1, nullptr, 0},               // v17
           {"external_sku", "TEXT", 1, nullptr, 0},             // v17
           {"quantity_scaled", "INTEGER", 1, nullptr, 0},       // v17
           {"taxable_value_paise", "INTEGER", 1, nullptr, 0},   // v17
           {"cgst_paise", "INTEGER", 1, "0", 0},                // v17
           {"sgst_paise", "INTEGER", 1, "0", 0},                // v17
           {"igst_paise", "INTEGER", 1, "0", 0},                // v17
           {"invoice_reference", "TEXT", 0, nullptr, 0},        // v17
           {"status", "TEXT", 1, "'UNMAPPED'", 0},              // v17
           {"mapped_item_id", "TEXT", 0, nullptr, 0},           // v17
           {"posted_voucher_id", "TEXT", 0, nullptr, 0},        // v17
           {"created_at", "TEXT", 1, nullptr, 0},               // v17
           {"external_order_id", "TEXT", 0, nullptr, 0},        // v20
           {"asin", "TEXT", 0, nullptr, 0},                     // v20
           {"fulfilment_channel", "TEXT", 0, nullptr, 0},       // v20
           {"raw_status", "TEXT", 0, nullptr, 0},               // v20
           {"marketplace_account_id", "TEXT", 0, nullptr, 0},   // v20
           {"normalized_order_status", "TEXT", 0, nullptr, 0},  // v21
           {"buyer_name", "TEXT", 0, nullptr, 0},               // v44
           {"buyer_gstin", "TEXT", 0, nullptr, 0},              // v44
           {"ship_to_state", "TEXT", 0, nullptr, 0},            // v44
           {"bill_to_state", "TEXT", 0, nullptr, 0},            // v44
           {"bill_to_city", "TEXT", 0, nullptr, 0},             // v44
           {"hsn", "TEXT", 0, nullptr, 0},                      // v44
           {"item_description", "TEXT", 0, nullptr, 0},         // v44
           {"credit_note_no", "TEXT", 0, nullptr, 0},           // v44
           {"credit_note_date", "TEXT", 0, nullptr, 0},         // v44
           {"invoice_amount_paise", "INTEGER", 0, nullptr, 0},  // v44
           {"source_kind", "TEXT", 0, nullptr, 0},              // v44
           {"group_key", "TEXT", 0, nullptr, 0},                // v44
       },
       {{"import_session_id", "ecommerce_import_sessions", "id", "NO ACTION"},
        {"mapped_item_id", "items", "id", "NO ACTION"},
        {"posted_voucher_id", "vouchers", "id", "NO ACTION"},
        {"marketplace_account_id", "marketplace_accounts", "id", "NO ACTION"}},
       {{"idx_ecommerce_records_external_order_dedup",
         true,
         {{"company_id"}, {"source"}, {"external_order_id"}, {"external_sku"}},
         "external_order_id IS NOT NULL"},
        // the records of a removed voucher, for its foreign key (v73)
        {"idx_ecommerce_records_posted_voucher_id", false, {{"posted_voucher_id"}}, "posted_voucher_id IS NOT NULL"}}},
      {"marketplace_connector_config",
       {
           {"id", "TEXT", 0, nullptr, 1},                  // v20
           {"company_id", "TEXT", 1, nullptr, 0},          // v20
           {"provider", "TEXT", 1, nullptr, 0},            // v20
           {"connector_base_url", "TEXT", 0, nullptr, 0},  // v20
           {"updated_at", "TEXT", 1, nullptr, 0},          // v20
       },
       {},
       {{nullptr, true, {{"company_id"}, {"provider"}}}}},
      {"marketplace_accounts",
       {
           {"id", "TEXT", 0, nullptr, 1},                          // v20
           {"company_id", "TEXT", 1, nullptr, 0},                  // v20
           {"provider", "TEXT", 1, nullptr, 0},                    // v20
           {"seller_identifier", "TEXT", 0, nullptr, 0},           // v20
           {"marketplace", "TEXT", 0, nullptr, 0},                 // v20
           {"connection_status", "TEXT", 1, "'DISCONNECTED'", 0},  // v20
           {"oauth_state", "TEXT", 0, nullptr, 0},                 // v20
           {"last_sync_at", "TEXT", 0, nullptr, 0},                // v20
           {"last_success_at", "TEXT", 0, nullptr, 0},             // v20
           {"sync_error_summary", "TEXT", 0, nullptr, 0},          // v20
           {"created_at", "TEXT", 1, nullptr, 0},                  // v20
           {"updated_at", "TEXT", 1, nullptr, 0},                  // v20
       },
       {},
       {}},
      {"marketplace_sync_jobs",
       {
           {"id", "TEXT", 0, nullptr, 1},                      // v20
           {"company_id", "TEXT", 1, nullptr, 0},              // v20
           {"marketplace_account_id", "TEXT", 1, nullptr, 0},  // v20
           {"status", "TEXT", 1, "'RUNNING'", 0},              // v20
           {"cursor_before", "TEXT", 0, nullptr, 0},           // v20
           {"cursor_after", "TEXT", 0, nullptr, 0},            // v20
           {"records_fetched", "INTEGER", 1, "0", 0},          // v20
           {"error", "TEXT", 0, nullptr, 0},                   // v20
           {"started_at", "TEXT", 1, nullptr, 0},              // v20
           {"finished_at", "TEXT", 0, nullptr, 0},             // v20
       },
       {{"marketplace_account_id", "marketplace_accounts", "id", "NO ACTION"}},
       {}},
      {"mtr_voucher_groups",
       {
           {"id", "TEXT", 0, nullptr, 1},                          // v44
           {"company_id", "TEXT", 1, nullptr, 0},                  // v44
           {"import_session_id", "TEXT", 1, nullptr, 0},           // v44
           {"source", "TEXT", 1, nullptr, 0},                      // v44
           {"group_key", "TEXT", 1, nullptr, 0},                   // v44
           {"voucher_kind", "TEXT", 1, nullptr, 0},                // v44
           {"voucher_number", "TEXT", 1, nullptr, 0},              // v44
           {"voucher_date", "TEXT", 1, nullptr, 0},                // v44
           {"party_ledger_id", "TEXT", 0, nullptr, 0},             // v44
           {"party_ledger_name", "TEXT", 1, nullptr, 0},           // v44
           {"is_b2b", "INTEGER", 1, "0", 0},                       // v44
           {"gst_nature", "TEXT", 0, nullptr, 0},                  // v44
           {"source_taxable_paise", "INTEGER", 1, "0", 0},         // v44
           {"source_cgst_paise", "INTEGER", 1, "0", 0},            // v44
           {"source_sgst_paise", "INTEGER", 1, "0", 0},            // v44
           {"source_igst_paise", "INTEGER", 1, "0", 0},            // v44
           {"source_invoice_amount_paise", "INTEGER", 1, "0", 0},  // v44
           {"posted_taxable_paise", "INTEGER", 1, "0", 0},         // v44
           {"posted_cgst_paise", "INTEGER", 1, "0", 0},            // v44
           {"posted_sgst_paise", "INTEGER", 1, "0", 0},            // v44
           {"posted_igst_paise", "INTEGER", 1, "0", 0},            // v44
           {"posted_total_paise", "INTEGER", 1, "0", 0},           // v44
           {"status", "TEXT", 1, "'POSTED'", 0},                   // v44
           {"posted_voucher_id", "TEXT", 0, nullptr, 0},           // v44
           {"error_message", "TEXT", 0, nullptr, 0},               // v44
           {"created_at", "TEXT", 1, nullptr, 0},                  // v44
       },
       {{"import_session_id", "ecommerce_import_sessions", "id", "NO ACTION"},
        {"party_ledger_id", "ledgers", "id", "NO ACTION"},
        {"posted_voucher_id", "vouchers", "id", "NO ACTION"}},
       {{nullptr, true, {{"company_id"}, {"source"}, {"group_key"}}},
        {"idx_mtr_voucher_groups_session", false, {{"import_session_id"}}},
        // the groups of a removed voucher, for its foreign key (v73)
        {"idx_mtr_voucher_groups_posted_voucher_id", false, {{"posted_voucher_id"}}, "posted_voucher_id IS NOT NULL"}}},
      {"bank_statement_lines",
       {
           {"id", "TEXT", 0, nullptr, 1},                          // v29
           {"company_id", "TEXT", 1, nullptr, 0},                  // v29
           {"bank_ledger_id", "TEXT", 1, nullptr, 0},              // v29
           {"txn_date", "TEXT", 1, nullptr, 0},                    // v29
           {"description", "TEXT", 1, nullptr, 0},                 // v29
           {"reference", "TEXT", 0, nullptr, 0},                   // v29
           {"debit_paise", "INTEGER", 1, "0", 0},                  // v29
           {"credit_paise", "INTEGER", 1, "0", 0},                 // v29
           {"fingerprint", "TEXT", 1, nullptr, 0},                 // v29
           {"import_batch_id", "TEXT", 1, nullptr, 0},             // v29
           {"status", "TEXT", 1, "'UNMATCHED'", 0},                // v29
           {"suggested_voucher_entry_id", "TEXT", 0, nullptr, 0},  // v29
           {"matched_voucher_entry_id", "TEXT", 0, nullptr, 0},    // v29
           {"created_at", "TEXT", 1, nullptr, 0},                  // v29
       },
       {{"bank_ledger_id", "ledgers", "id", "NO ACTION"}},
       {{nullptr, true, {{"company_id"}, {"bank_ledger_id"}, {"fingerprint"}}}}},
      {"team_sessions",
       {
           {"id", "TEXT", 0, nullptr, 1},            // v38
           {"company_id", "TEXT", 1, nullptr, 0},    // v38
           {"user_id", "TEXT", 0, nullptr, 0},       // v38
           {"device_id", "TEXT", 1, nullptr, 0},     // v38
           {"device_name", "TEXT", 1, nullptr, 0},   // v38
           {"app_version", "TEXT", 1, nullptr, 0},   // v38
           {"token_hash", "TEXT", 1, nullptr, 0},    // v38
           {"created_at", "TEXT", 1, nullptr, 0},    // v38
           {"last_seen_at", "TEXT", 1, nullptr, 0},  // v38
           {"revoked_at", "TEXT", 0, nullptr, 0},    // v38
       },
       {},
       {{nullptr, true, {{"token_hash"}}}, {"idx_team_sessions_company", false, {{"company_id"}, {"revoked_at"}}}}},
      {"team_idempotency_requests",
       {
           {"company_id", "TEXT", 1, nullptr, 1},       // v38
           {"idempotency_key", "TEXT", 1, nullptr, 2},  // v38
           {"request_type", "TEXT", 1, nullptr, 0},     // v38
           {"voucher_id", "TEXT", 1, nullptr, 0},       // v38
           {"session_id", "TEXT", 1, nullptr, 0},       // v38
           {"completed_at", "TEXT", 1, nullptr, 0},     // v38
           {"request_digest", "TEXT", 0, nullptr, 0},   // v85
       },
       {{"voucher_id", "vouchers", "id", "NO ACTION"}, {"session_id", "team_sessions", "id", "NO ACTION"}},
       {{"idx_team_requests_voucher", false, {{"voucher_id"}}}}},
      {"team_number_reservations",
       {
           {"id", "TEXT", 0, nullptr, 1},                 // v38
           {"company_id", "TEXT", 1, nullptr, 0},         // v38
           {"financial_year_id", "TEXT", 1, nullptr, 0},  // v38
           {"voucher_type", "TEXT", 1, nullptr, 0},       // v38
           {"voucher_number", "TEXT", 1, nullptr, 0},     // v38
           {"session_id", "TEXT", 1, nullptr, 0},         // v38
           {"created_at", "TEXT", 1, nullptr, 0},         // v38
           {"used_at", "TEXT", 0, nullptr, 0},            // v38
       },
       {{"session_id", "team_sessions", "id", "NO ACTION"}},
       {{nullptr, true, {{"company_id"}, {"financial_year_id"}, {"voucher_type"}, {"voucher_number"}}}}},
      {"company_notification_settings",
       {
           {"company_id", "TEXT", 0, nullptr, 1},                           // v40
           {"whatsapp_mode", "TEXT", 1, "'DISABLED'", 0},                   // v40
           {"email_mode", "TEXT", 1, "'DISABLED'", 0},                      // v40
           {"invoice_posted_whatsapp", "INTEGER", 1, "0", 0},               // v40
           {"invoice_posted_email", "INTEGER", 1, "0", 0},                  // v40
           {"payment_due_whatsapp", "INTEGER", 1, "0", 0},                  // v40
           {"payment_due_email", "INTEGER", 1, "0", 0},                     // v40
           {"payment_overdue_whatsapp", "INTEGER", 1, "0", 0},              // v40
           {"payment_overdue_email", "INTEGER", 1, "0", 0},                 // v40
           {"payment_received_whatsapp", "INTEGER", 1, "0", 0},             // v40
           {"payment_received_email", "INTEGER", 1, "0", 0},                // v40
           {"credit_debit_note_whatsapp", "INTEGER", 1, "0", 0},            // v40
           {"credit_debit_note_email", "INTEGER", 1, "0", 0},               // v40
           {"reminder_before_due_days", "INTEGER", 0, nullptr, 0},          // v40
           {"reminder_on_due_date", "INTEGER", 1, "0", 0},                  // v40
           {"reminder_after_due_interval_days", "INTEGER", 0, nullptr, 0},  // v40
           {"reminder_max_count", "INTEGER", 1, "3", 0},                    // v40
           {"quiet_hours_enabled", "INTEGER", 1, "0", 0},                   // v40
           {"quiet_hours_start", "TEXT", 0, nullptr, 0},                    // v40
           {"quiet_hours_end", "TEXT", 0, nullptr, 0},                      // v40
           {"created_at", "TEXT", 1, nullptr, 0},                           // v40
           {"updated_at", "TEXT", 1, nullptr, 0},                           // v40
       },
       {},
       {}},
      {"notification_jobs",
       {
           {"id", "TEXT", 0, nullptr, 1},                  // v40
           {"company_id", "TEXT", 1, nullptr, 0},          // v40
           {"event_type", "TEXT", 1, nullptr, 0},          // v40
           {"reference_id", "TEXT", 1, nullptr, 0},        // v40
           {"voucher_id", "TEXT", 0, nullptr, 0},          // v40
           {"party_id", "TEXT", 0, nullptr, 0},            // v40
           {"channel", "TEXT", 1, nullptr, 0},             // v40
           {"recipient", "TEXT", 0, nullptr, 0},           // v40
           {"status", "TEXT", 1, "'PENDING'", 0},          // v40
           {"scheduled_at", "TEXT", 1, nullptr, 0},        // v40
           {"claimed_at", "TEXT", 0, nullptr, 0},          // v40
           {"attempt_count", "INTEGER", 1, "0", 0},        // v40
           {"last_attempt_at", "TEXT", 0, nullptr, 0},     // v40
           {"provider_reference", "TEXT", 0, nullptr, 0},  // v40
           {"last_error_code", "TEXT", 0, nullptr, 0},     // v40
           {"last_error_message", "TEXT", 0, nullptr, 0},  // v40
           {"payload_json", "TEXT", 1, nullptr, 0},        // v40
           {"idempotency_key", "TEXT", 1, nullptr, 0},     // v40
           {"created_at", "TEXT", 1, nullptr, 0},          // v40
           {"updated_at", "TEXT", 1, nullptr, 0},          // v40
       },
       {},
       {{nullptr, true, {{"idempotency_key"}}},
        {"idx_notification_jobs_status", false, {{"company_id"}, {"status"}, {"scheduled_at"}}},
        {"idx_notification_jobs_voucher", false, {{"voucher_id"}}, "voucher_id IS NOT NULL"}}},  // v65
      {"integration_provider_config",
       {
           {"id", "TEXT", 0, nullptr, 1},                  // v41
           {"company_id", "TEXT", 1, nullptr, 0},          // v41
           {"provider_type", "TEXT", 1, nullptr, 0},       // v41
           {"provider_id", "TEXT", 1, nullptr, 0},         // v41
           {"environment", "TEXT", 1, nullptr, 0},         // v41
           {"account_identifier", "TEXT", 0, nullptr, 0},  // v41
           {"sender_name", "TEXT", 0, nullptr, 0},         // v41
           {"sender_address", "TEXT", 0, nullptr, 0},      // v41
           {"secret_reference", "TEXT", 0, nullptr, 0},    // v41
           {"status", "TEXT", 1, "'NOT_CONFIGURED'", 0},   // v41
           {"updated_at", "TEXT", 1, nullptr, 0},          // v41
       },
       {},
       {{nullptr, true, {{"company_id"}, {"provider_type"}}}}},
      {"whatsapp_template_mapping",
       {
           {"company_id", "TEXT", 1, nullptr, 1},            // v41
           {"event_type", "TEXT", 1, nullptr, 2},            // v41
           {"provider_template_id", "TEXT", 1, nullptr, 0},  // v41
           {"updated_at", "TEXT", 1, nullptr, 0},            // v41
       },
       {},
       {}},
      {"kept_ledger_months",
       {
           {"month", "TEXT", 1, nullptr, 1},            // v46
           {"ledger_id", "TEXT", 1, nullptr, 2},        // v46
           {"voucher_type", "TEXT", 1, nullptr, 3},     // v46
           {"debit_paise", "INTEGER", 1, nullptr, 0},   // v46
           {"credit_paise", "INTEGER", 1, nullptr, 0},  // v46
           {"entry_count", "INTEGER", 1, nullptr, 0},   // v46
       },
       {},
       {}},
      {"kept_ledger_days",
       {
           {"day", "TEXT", 1, nullptr, 1},              // v75
           {"ledger_id", "TEXT", 1, nullptr, 2},        // v75
           {"voucher_type", "TEXT", 1, nullptr, 3},     // v75
           {"debit_paise", "INTEGER", 1, nullptr, 0},   // v75
           {"credit_paise", "INTEGER", 1, nullptr, 0},  // v75
           {"entry_count", "INTEGER", 1, nullptr, 0},   // v75
       },
       {},
       {}},
      {"kept_ledger_years",
       {
           {"year", "TEXT", 1, nullptr, 1},             // v46
           {"ledger_id", "TEXT", 1, nullptr, 2},        // v46
           {"voucher_type", "TEXT", 1, nullptr, 3},     // v46
           {"debit_paise", "INTEGER", 1, nullptr, 0},   // v46
           {"credit_paise", "INTEGER", 1, nullptr, 0},  // v46
           {"entry_count", "INTEGER", 1, nullptr, 0},   // v46
       },
       {},
       {}},
      {"kept_stock_months",
       {
           {"item_id", "TEXT", 1, nullptr, 1},            // v46
           {"godown_id", "TEXT", 1, nullptr, 2},          // v46
           {"movement_type", "TEXT", 1, nullptr, 3},      // v46
           {"month", "TEXT", 1, nullptr, 4},              // v46
           {"quantity_milli", "INTEGER", 1, nullptr, 0},  // v46
           {"movement_count", "INTEGER", 1, nullptr, 0},  // v46
       },
       {},
       {}},
      {"kept_stock_costs",
       {
           {"item_id", "TEXT", 1, nullptr, 1},  // v48
           {"method", "TEXT", 1, nullptr, 2},   // v48
           {"month", "TEXT", 1, nullptr, 3},    // v48
           {"head", "TEXT", 0, nullptr, 0},     // v79, generated from the state
           {"state", "TEXT", 1, nullptr, 0},    // v48
       },
       {},
       {}},
      {"imported_voucher_keys",
       {
           {"company_id", "TEXT", 1, nullptr, 1},   // v50
           {"source", "TEXT", 1, nullptr, 2},       // v50
           {"external_id", "TEXT", 1, nullptr, 3},  // v50
           {"voucher_id", "TEXT", 1, nullptr, 0},   // v50
           {"created_at", "TEXT", 1, nullptr, 0},   // v50
       },
       {{"voucher_id", "vouchers", "id", "CASCADE"}},
       {{"idx_imported_voucher_keys_voucher_id", false, {{"voucher_id"}}}}},
      {"integrity_scan_results",
       {
           {"scan_kind", "TEXT", 0, nullptr, 1},    // v51
           {"scanned_at", "TEXT", 1, nullptr, 0},   // v51
           {"issues_json", "TEXT", 1, nullptr, 0},  // v51
       },
       {},
       {}},
      {"kept_voucher_nets",
       {
           {"voucher_id", "TEXT", 1, nullptr, 1},    // v54
           {"net_paise", "INTEGER", 1, nullptr, 0},  // v54
       },
       {},
       {}},
      {"integrity_suspects",
       {
           {"kind", "TEXT", 1, nullptr, 1},  // v54
           {"key1", "TEXT", 1, nullptr, 2},  // v54
           {"key2", "TEXT", 1, "''", 3},     // v54
           {"key3", "TEXT", 1, "''", 4},     // v54
       },
       {},
       {}},
      {"kept_stock_totals",
       {
           {"item_id", "TEXT", 1, nullptr, 1},            // v55
           {"godown_id", "TEXT", 1, nullptr, 2},          // v55
           {"movement_type", "TEXT", 1, nullptr, 3},      // v55
           {"quantity_milli", "INTEGER", 1, nullptr, 0},  // v55
           {"movement_count", "INTEGER", 1, nullptr, 0},  // v55
       },
       {},
       {}},
      {"kept_ledger_totals",
       {
           {"ledger_id", "TEXT", 1, nullptr, 1},        // v56
           {"voucher_type", "TEXT", 1, nullptr, 2},     // v56
           {"debit_paise", "INTEGER", 1, nullptr, 0},   // v56
           {"credit_paise", "INTEGER", 1, nullptr, 0},  // v56
           {"entry_count", "INTEGER", 1, nullptr, 0},   // v56
       },
       {},
       {}},
      {"kept_open_bills",
       {
           {"bill_id", "TEXT", 1, nullptr, 1},            // v58
           {"bill_rowid", "INTEGER", 1, nullptr, 0},      // v58
           {"party_ledger_id", "TEXT", 1, nullptr, 0},    // v58
           {"sale", "INTEGER", 1, nullptr, 0},            // v58
           {"bill_reference", "TEXT", 1, nullptr, 0},     // v58
           {"bill_date", "TEXT", 0, nullptr, 0},          // v58
           {"due_date", "TEXT", 0, nullptr, 0},           // v58
           {"amount_paise", "INTEGER", 1, nullptr, 0},    // v58
           {"settled_paise", "INTEGER", 1, nullptr, 0},   // v58
           {"last_date", "TEXT", 0, nullptr, 0},          // v58
       },
       {},
       {{"idx_kept_open_bills_open",
         false,
         {{"bill_date"}, {"bill_rowid"}, {"last_date"}, {"party_ledger_id"}, {"sale"}, {"bill_reference"},
          {"due_date"}, {"amount_paise"}, {"settled_paise"}},
         "amount_paise > settled_paise"},
        {"idx_kept_open_bills_page",
         false,
         {{"sale"}, {"bill_date"}, {"party_ledger_id"}, {"bill_id"}, {"last_date"}, {"bill_reference"},
          {"due_date"}, {"amount_paise"}, {"settled_paise"}},
         "amount_paise > settled_paise"},  // v62
        {"idx_kept_open_bills_party_due",
         false,
         {{"party_ledger_id"}, {"sale"}, {"due_date"}, {"last_date"}},
         "amount_paise > settled_paise"}}},  // v62
      {"kept_open_due",
       {
           {"sale", "INTEGER", 1, nullptr, 1},         // v62
           {"due_date", "TEXT", 1, nullptr, 2},        // v62
           {"open_paise", "INTEGER", 1, nullptr, 0},   // v62
           {"bill_count", "INTEGER", 1, nullptr, 0},   // v62
       },
       {},
       {}},
      {"kept_open_steps",
       {
           {"bill_id", "TEXT", 1, nullptr, 1},             // v66
           {"step_date", "TEXT", 1, nullptr, 2},           // v66
           {"prev_date", "TEXT", 0, nullptr, 0},           // v66
           {"sale", "INTEGER", 1, nullptr, 0},             // v66
           {"party_ledger_id", "TEXT", 1, nullptr, 0},     // v66
           {"bill_date", "TEXT", 0, nullptr, 0},           // v66
           {"due_date", "TEXT", 1, nullptr, 0},            // v66
           {"open_before", "INTEGER", 1, nullptr, 0},      // v66
           {"open_after", "INTEGER", 1, nullptr, 0},       // v66
       },
       {},
       {{"idx_kept_open_steps_date",
         false,
         {{"step_date"}, {"sale"}, {"prev_date"}, {"open_before"}, {"bill_date"}, {"party_ledger_id"}, {"due_date"},
          {"open_after"}}},  // v66
        {"idx_kept_open_steps_party",
         false,
         {{"party_ledger_id"}, {"step_date"}, {"sale"}, {"prev_date"}, {"open_before"}, {"open_after"}}},  // v66
        // the steps after a bill's first, by side and bill date (v76)
        {"idx_kept_open_steps_later",
         false,
         {{"sale"}, {"bill_date"}, {"step_date"}, {"prev_date"}, {"open_before"}},
         "prev_date IS NOT NULL"}}},
      {"kept_open_party_months",
       {
           {"step_month", "TEXT", 1, nullptr, 1},          // v66
           {"party_ledger_id", "TEXT", 1, nullptr, 2},     // v66
           {"sale", "INTEGER", 1, nullptr, 3},             // v66
           {"open_change", "INTEGER", 1, nullptr, 0},      // v66
           {"count_change", "INTEGER", 1, nullptr, 0},     // v66
           {"step_count", "INTEGER", 1, nullptr, 0},       // v66
       },
       {},
       {}},
      {"kept_open_due_months",
       {
           {"step_month", "TEXT", 1, nullptr, 1},          // v66
           {"sale", "INTEGER", 1, nullptr, 2},             // v66
           {"due_date", "TEXT", 1, nullptr, 3},            // v66
           {"open_change", "INTEGER", 1, nullptr, 0},      // v66
           {"count_change", "INTEGER", 1, nullptr, 0},     // v66
           {"step_count", "INTEGER", 1, nullptr, 0},       // v66
       },
       {},
       {}},
      {"kept_billed_months",
       {
           {"row_month", "TEXT", 1, nullptr, 1},        // v76
           {"party_ledger_id", "TEXT", 1, nullptr, 2},  // v76
           {"kind", "TEXT", 1, nullptr, 3},             // v76
           {"amount_paise", "INTEGER", 1, nullptr, 0},  // v76
           {"row_count", "INTEGER", 1, nullptr, 0},     // v76
       },
       {},
       {}},
      {"kept_open_party_years",
       {
           {"step_year", "TEXT", 1, nullptr, 1},        // v88
           {"party_ledger_id", "TEXT", 1, nullptr, 2},  // v88
           {"sale", "INTEGER", 1, nullptr, 3},          // v88
           {"open_change", "INTEGER", 1, nullptr, 0},   // v88
           {"count_change", "INTEGER", 1, nullptr, 0},  // v88
           {"step_count", "INTEGER", 1, nullptr, 0},    // v88
       },
       {},
       {}},
      {"kept_open_due_years",
       {
           {"step_year", "TEXT", 1, nullptr, 1},        // v88
           {"sale", "INTEGER", 1, nullptr, 2},          // v88
           {"due_date", "TEXT", 1, nullptr, 3},         // v88
           {"open_change", "INTEGER", 1, nullptr, 0},   // v88
           {"count_change", "INTEGER", 1, nullptr, 0},  // v88
           {"step_count", "INTEGER", 1, nullptr, 0},    // v88
       },
       {},
       {}},
      {"kept_billed_years",
       {
           {"row_year", "TEXT", 1, nullptr, 1},         // v88
           {"party_ledger_id", "TEXT", 1, nullptr, 2},  // v88
           {"kind", "TEXT", 1, nullptr, 3},             // v88
           {"amount_paise", "INTEGER", 1, nullptr, 0},  // v88
           {"row_count", "INTEGER", 1, nullptr, 0},     // v88
       },
       {},
       {}},
      {"kept_party_sums",
       {
           {"span", "INTEGER", 1, nullptr, 1},  // v89
           {"period", "TEXT", 1, nullptr, 2},  // v89
           {"party_ledger_id", "TEXT", 1, nullptr, 3},  // v89
           {"debit_paise", "INTEGER", 1, nullptr, 0},  // v89
           {"credit_paise", "INTEGER", 1, nullptr, 0},  // v89
           {"entry_count", "INTEGER", 1, nullptr, 0},  // v89
           {"sale_bills", "INTEGER", 1, nullptr, 0},  // v89
           {"purchase_bills", "INTEGER", 1, nullptr, 0},  // v89
           {"sale_settlements", "INTEGER", 1, nullptr, 0},  // v89
           {"other_settlements", "INTEGER", 1, nullptr, 0},  // v89
           {"opening_settlements", "INTEGER", 1, nullptr, 0},  // v89
           {"sale_open", "INTEGER", 1, nullptr, 0},  // v89
           {"sale_open_count", "INTEGER", 1, nullptr, 0},  // v89
           {"purchase_open", "INTEGER", 1, nullptr, 0},  // v89
           {"purchase_open_count", "INTEGER", 1, nullptr, 0},  // v89
           {"row_count", "INTEGER", 1, nullptr, 0},  // v89
       },
       {},
       {}},
      {"kept_bill_rows",
       {
           {"row_id", "TEXT", 1, nullptr, 1},           // v58
           {"party_ledger_id", "TEXT", 1, nullptr, 0},  // v58
           {"kind", "TEXT", 1, nullptr, 0},             // v58
           {"amount_paise", "INTEGER", 1, nullptr, 0},  // v58
           {"voucher_date", "TEXT", 1, nullptr, 0},     // v58
       },
       {},
       {{"idx_kept_bill_rows_voucher_date",
         false,
         {{"voucher_date"}, {"party_ledger_id"}, {"kind"}, {"amount_paise"}}}}},
      {"kept_party_billed",
       {
           {"party_ledger_id", "TEXT", 1, nullptr, 1},  // v58
           {"kind", "TEXT", 1, nullptr, 2},             // v58
           {"amount_paise", "INTEGER", 1, nullptr, 0},  // v58
           {"row_count", "INTEGER", 1, nullptr, 0},     // v58
       },
       {},
       {}},
      {"kept_party_open_bills",
       {
           {"party_ledger_id", "TEXT", 1, nullptr, 1},  // v58
           {"sale", "INTEGER", 1, nullptr, 2},          // v58
           {"open_paise", "INTEGER", 1, nullptr, 0},    // v58
           {"bill_count", "INTEGER", 1, nullptr, 0},    // v58
       },
       {},
       {}},
      {"voucher_search_docs",
       {
           {"search_row", "INTEGER", 0, nullptr, 1},  // v59
           {"voucher_id", "TEXT", 1, nullptr, 0},  // v59
           {"voucher_number", "TEXT", 0, nullptr, 0},  // v59
           {"reference_number", "TEXT", 0, nullptr, 0},  // v59
       },
       {},
       {{nullptr, true, {{"voucher_id"}}},
        {"idx_voucher_search_docs_unindexed",
         false,
         {{"search_row"}, {"voucher_id"}},
         "(length(voucher_number) BETWEEN 1 AND 2 OR voucher_number GLOB '*[^ -~]*') OR (length(reference_number) BETWEEN 1 AND 2 OR reference_number GLOB '*[^ -~]*')"},  // v63
        {"idx_voucher_search_docs_marked", false, {{"search_row"}, {"voucher_id"}}, "voucher_number GLOB '*[^0-9A-Za-z .,/&()+-]*' OR reference_number GLOB '*[^0-9A-Za-z .,/&()+-]*'"}}},  // v68
      // The trigram index over voucher_search_docs and the tables it keeps itself.
      {"voucher_search",
       {
           {"voucher_number", "", 0, nullptr, 0},  // v59
           {"reference_number", "", 0, nullptr, 0},  // v59
           {"voucher_search", "", 0, nullptr, 0},  // v59
           {"rank", "", 0, nullptr, 0},  // v59
       },
       {},
       {}},
      {"voucher_search_config", {{"k", "", 1, nullptr, 1}, {"v", "", 0, nullptr, 0}}, {}, {}},
      {"voucher_search_data", {{"id", "INTEGER", 0, nullptr, 1}, {"block", "BLOB", 0, nullptr, 0}}, {}, {}},
      {"voucher_search_docsize", {{"id", "INTEGER", 0, nullptr, 1}, {"sz", "BLOB", 0, nullptr, 0}}, {}, {}},
      {"voucher_search_idx",
       {{"segid", "", 1, nullptr, 1}, {"term", "", 1, nullptr, 2}, {"pgno", "", 0, nullptr, 0}},
       {},
       {}},
      {"ledger_search_docs",
       {
           {"search_row", "INTEGER", 0, nullptr, 1},  // v59
           {"ledger_id", "TEXT", 1, nullptr, 0},  // v59
           {"name", "TEXT", 0, nullptr, 0},  // v59
           {"gstin", "TEXT", 0, nullptr, 0},  // v59
           {"phone", "TEXT", 0, nullptr, 0},  // v59
       },
       {},
       {{nullptr, true, {{"ledger_id"}}},
        {"idx_ledger_search_docs_unindexed",
         false,
         {{"ledger_id"}},
         "(length(name) BETWEEN 1 AND 2 OR name GLOB '*[^ -~]*') OR (length(gstin) BETWEEN 1 AND 2 OR gstin GLOB '*[^ -~]*') OR (length(phone) BETWEEN 1 AND 2 OR phone GLOB '*[^ -~]*')"},  // v63
        {"idx_ledger_search_docs_marked", false, {{"ledger_id"}}, "name GLOB '*[^0-9A-Za-z .,/&()+-]*' OR gstin GLOB '*[^0-9A-Za-z .,/&()+-]*' OR phone GLOB '*[^0-9A-Za-z .,/&()+-]*'"}}},  // v68
      // The trigram index over ledger_search_docs and the tables it keeps itself.
      {"ledger_search",
       {
           {"name", "", 0, nullptr, 0},  // v59
           {"gstin", "", 0, nullptr, 0},  // v59
           {"phone", "", 0, nullptr, 0},  // v59
           {"ledger_search", "", 0, nullptr, 0},  // v59
           {"rank", "", 0, nullptr, 0},  // v59
       },
       {},
       {}},
      {"ledger_search_config", {{"k", "", 1, nullptr, 1}, {"v", "", 0, nullptr, 0}}, {}, {}},
      {"ledger_search_data", {{"id", "INTEGER", 0, nullptr, 1}, {"block", "BLOB", 0, nullptr, 0}}, {}, {}},
      {"ledger_search_docsize", {{"id", "INTEGER", 0, nullptr, 1}, {"sz", "BLOB", 0, nullptr, 0}}, {}, {}},
      {"ledger_search_idx",
       {{"segid", "", 1, nullptr, 1}, {"term", "", 1, nullptr, 2}, {"pgno", "", 0, nullptr, 0}},
       {},
       {}},
      {"item_search_docs",
       {
           {"search_row", "INTEGER", 0, nullptr, 1},  // v59
           {"item_id", "TEXT", 1, nullptr, 0},  // v59
           {"name", "TEXT", 0, nullptr, 0},  // v59
           {"item_code", "TEXT", 0, nullptr, 0},  // v59
           {"barcode", "TEXT", 0, nullptr, 0},  // v59
       },
       {},
       {{nullptr, true, {{"item_id"}}},
        {"idx_item_search_docs_unindexed",
         false,
         {{"item_id"}},
         "(length(name) BETWEEN 1 AND 2 OR name GLOB '*[^ -~]*') OR (length(item_code) BETWEEN 1 AND 2 OR item_code GLOB '*[^ -~]*') OR (length(barcode) BETWEEN 1 AND 2 OR barcode GLOB '*[^ -~]*')"},  // v63
        {"idx_item_search_docs_marked", false, {{"item_id"}}, "name GLOB '*[^0-9A-Za-z .,/&()+-]*' OR item_code GLOB '*[^0-9A-Za-z .,/&()+-]*' OR barcode GLOB '*[^0-9A-Za-z .,/&()+-]*'"}}},  // v68
      // The trigram index over item_search_docs and the tables it keeps itself.
      {"item_search",
       {
           {"name", "", 0, nullptr, 0},  // v59
           {"item_code", "", 0, nullptr, 0},  // v59
           {"barcode", "", 0, nullptr, 0},  // v59
           {"item_search", "", 0, nullptr, 0},  // v59
           {"rank", "", 0, nullptr, 0},  // v59
       },
       {},
       {}},
      {"item_search_config", {{"k", "", 1, nullptr, 1}, {"v", "", 0, nullptr, 0}}, {}, {}},
      {"item_search_data", {{"id", "INTEGER", 0, nullptr, 1}, {"block", "BLOB", 0, nullptr, 0}}, {}, {}},
      {"item_search_docsize", {{"id", "INTEGER", 0, nullptr, 1}, {"sz", "BLOB", 0, nullptr, 0}}, {}, {}},
      {"item_search_idx",
       {{"segid", "", 1, nullptr, 1}, {"term", "", 1, nullptr, 2}, {"pgno", "", 0, nullptr, 0}},
       {},
       {}},
      {"einvoice_search_docs",
       {
           {"search_row", "INTEGER", 0, nullptr, 1},  // v65
           {"record_id", "TEXT", 1, nullptr, 0},  // v65
           {"written", "TEXT", 0, nullptr, 0},  // v65
           {"ordered", "INTEGER", 0, nullptr, 0},  // v65
           {"voucher_number", "TEXT", 0, nullptr, 0},  // v65
           {"irn", "TEXT", 0, nullptr, 0},  // v65
           {"ack_no", "TEXT", 0, nullptr, 0},  // v65
       },
       {},
       {{nullptr, true, {{"record_id"}}},
        {"idx_einvoice_search_docs_unindexed",
         false,
         {{"record_id"}},
         "NOT ordered OR (length(voucher_number) BETWEEN 1 AND 2 OR voucher_number GLOB '*[^ -~]*') OR (length(irn) BETWEEN 1 AND 2 OR irn GLOB '*[^ -~]*') OR (length(ack_no) BETWEEN 1 AND 2 OR ack_no GLOB '*[^ -~]*')"}}},  // v65
      // The trigram index over einvoice_search_docs and the tables it keeps itself.
      {"einvoice_search",
       {
           {"voucher_number", "", 0, nullptr, 0},  // v65
           {"irn", "", 0, nullptr, 0},  // v65
           {"ack_no", "", 0, nullptr, 0},  // v65
           {"einvoice_search", "", 0, nullptr, 0},  // v65
           {"rank", "", 0, nullptr, 0},  // v65
       },
       {},
       {}},
      {"einvoice_search_config", {{"k", "", 1, nullptr, 1}, {"v", "", 0, nullptr, 0}}, {}, {}},
      {"einvoice_search_data", {{"id", "INTEGER", 0, nullptr, 1}, {"block", "BLOB", 0, nullptr, 0}}, {}, {}},
      {"einvoice_search_docsize", {{"id", "INTEGER", 0, nullptr, 1}, {"sz", "BLOB", 0, nullptr, 0}}, {}, {}},
      {"einvoice_search_idx",
       {{"segid", "", 1, nullptr, 1}, {"term", "", 1, nullptr, 2}, {"pgno", "", 0, nullptr, 0}},
       {},
       {}},
      {"eway_bill_search_docs",
       {
           {"search_row", "INTEGER", 0, nullptr, 1},  // v65
           {"record_id", "TEXT", 1, nullptr, 0},  // v65
           {"written", "TEXT", 0, nullptr, 0},  // v65
           {"ordered", "INTEGER", 0, nullptr, 0},  // v65
           {"voucher_number", "TEXT", 0, nullptr, 0},  // v65
           {"eway_bill_number", "TEXT", 0, nullptr, 0},  // v65
           {"document_number", "TEXT", 0, nullptr, 0},  // v65
           {"vehicle_number", "TEXT", 0, nullptr, 0},  // v65
       },
       {},
       {{nullptr, true, {{"record_id"}}},
        {"idx_eway_bill_search_docs_unindexed",
         false,
         {{"record_id"}},
         "NOT ordered OR (length(voucher_number) BETWEEN 1 AND 2 OR voucher_number GLOB '*[^ -~]*') OR (length(eway_bill_number) BETWEEN 1 AND 2 OR eway_bill_number GLOB '*[^ -~]*') OR (length(document_number) BETWEEN 1 AND 2 OR document_number GLOB '*[^ -~]*') OR (length(vehicle_number) BETWEEN 1 AND 2 OR vehicle_number GLOB '*[^ -~]*')"}}},  // v65
      // The trigram index over eway_bill_search_docs and the tables it keeps itself.
      {"eway_bill_search",
       {
           {"voucher_number", "", 0, nullptr, 0},  // v65
           {"eway_bill_number", "", 0, nullptr, 0},  // v65
           {"document_number", "", 0, nullptr, 0},  // v65
           {"vehicle_number", "", 0, nullptr, 0},  // v65
           {"eway_bill_search", "", 0, nullptr, 0},  // v65
           {"rank", "", 0, nullptr, 0},  // v65
       },
       {},
       {}},
      {"eway_bill_search_config", {{"k", "", 1, nullptr, 1}, {"v", "", 0, nullptr, 0}}, {}, {}},
      {"eway_bill_search_data", {{"id", "INTEGER", 0, nullptr, 1}, {"block", "BLOB", 0, nullptr, 0}}, {}, {}},
      {"eway_bill_search_docsize", {{"id", "INTEGER", 0, nullptr, 1}, {"sz", "BLOB", 0, nullptr, 0}}, {}, {}},
      {"eway_bill_search_idx",
       {{"segid", "", 1, nullptr, 1}, {"term", "", 1, nullptr, 2}, {"pgno", "", 0, nullptr, 0}},
       {},
       {}},
      {"compliance_job_search_docs",
       {
           {"search_row", "INTEGER", 0, nullptr, 1},  // v65
           {"record_id", "TEXT", 1, nullptr, 0},  // v65
           {"written", "TEXT", 0, nullptr, 0},  // v65
           {"ordered", "INTEGER", 0, nullptr, 0},  // v65
           {"voucher_number", "TEXT", 0, nullptr, 0},  // v65
       },
       {},
       {{nullptr, true, {{"record_id"}}},
        {"idx_compliance_job_search_docs_unindexed",
         false,
         {{"record_id"}},
         "NOT ordered OR (length(voucher_number) BETWEEN 1 AND 2 OR voucher_number GLOB '*[^ -~]*')"}}},  // v65
      // The trigram index over compliance_job_search_docs and the tables it keeps itself.
      {"compliance_job_search",
       {
           {"voucher_number", "", 0, nullptr, 0},  // v65
           {"compliance_job_search", "", 0, nullptr, 0},  // v65
           {"rank", "", 0, nullptr, 0},  // v65
       },
       {},
       {}},
      {"compliance_job_search_config", {{"k", "", 1, nullptr, 1}, {"v", "", 0, nullptr, 0}}, {}, {}},
      {"compliance_job_search_data", {{"id", "INTEGER", 0, nullptr, 1}, {"block", "BLOB", 0, nullptr, 0}}, {}, {}},
      {"compliance_job_search_docsize", {{"id", "INTEGER", 0, nullptr, 1}, {"sz", "BLOB", 0, nullptr, 0}}, {}, {}},
      {"compliance_job_search_idx",
       {{"segid", "", 1, nullptr, 1}, {"term", "", 1, nullptr, 2}, {"pgno", "", 0, nullptr, 0}},
       {},
       {}},
      {"notification_job_search_docs",
       {
           {"search_row", "INTEGER", 0, nullptr, 1},  // v65
           {"record_id", "TEXT", 1, nullptr, 0},  // v65
           {"written", "TEXT", 0, nullptr, 0},  // v65
           {"ordered", "INTEGER", 0, nullptr, 0},  // v65
           {"voucher_number", "TEXT", 0, nullptr, 0},  // v65
           {"reference_id", "TEXT", 0, nullptr, 0},  // v65
       },
       {},
       {{nullptr, true, {{"record_id"}}},
        {"idx_notification_job_search_docs_unindexed",
         false,
         {{"record_id"}},
         "NOT ordered OR (length(voucher_number) BETWEEN 1 AND 2 OR voucher_number GLOB '*[^ -~]*') OR (length(reference_id) BETWEEN 1 AND 2 OR reference_id GLOB '*[^ -~]*')"}}},  // v65
      // The trigram index over notification_job_search_docs and the tables it keeps itself.
      {"notification_job_search",
       {
           {"voucher_number", "", 0, nullptr, 0},  // v65
           {"reference_id", "", 0, nullptr, 0},  // v65
           {"notification_job_search", "", 0, nullptr, 0},  // v65
           {"rank", "", 0, nullptr, 0},  // v65
       },
       {},
       {}},
      {"notification_job_search_config", {{"k", "", 1, nullptr, 1}, {"v", "", 0, nullptr, 0}}, {}, {}},
      {"notification_job_search_data", {{"id", "INTEGER", 0, nullptr, 1}, {"block", "BLOB", 0, nullptr, 0}}, {}, {}},
      {"notification_job_search_docsize", {{"id", "INTEGER", 0, nullptr, 1}, {"sz", "BLOB", 0, nullptr, 0}}, {}, {}},
      {"notification_job_search_idx",
       {{"segid", "", 1, nullptr, 1}, {"term", "", 1, nullptr, 2}, {"pgno", "", 0, nullptr, 0}},
       {},
       {}},
      {"bank_line_search_docs",
       {
           {"search_row", "INTEGER", 0, nullptr, 1},  // v68
           {"record_id", "TEXT", 1, nullptr, 0},  // v68
           {"day", "TEXT", 0, nullptr, 0},  // v68
           {"description", "TEXT", 0, nullptr, 0},  // v68
           {"reference", "TEXT", 0, nullptr, 0},  // v68
       },
       {},
       {{nullptr, true, {{"record_id"}}},
        {"idx_bank_line_search_docs_unindexed",
         false,
         {{"record_id"}},
         "day NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' OR (length(description) BETWEEN 1 AND 2 OR description GLOB '*[^ -~]*') OR (length(reference) BETWEEN 1 AND 2 OR reference GLOB '*[^ -~]*')"},  // v68
        {"idx_bank_line_search_docs_marked", false, {{"record_id"}}, "description GLOB '*[^0-9A-Za-z .,/&()+-]*' OR reference GLOB '*[^0-9A-Za-z .,/&()+-]*'"}}},  // v68
      // The trigram index over bank_line_search_docs and the tables it keeps itself.
      {"bank_line_search",
       {
           {"description", "", 0, nullptr, 0},  // v68
           {"reference", "", 0, nullptr, 0},  // v68
           {"bank_line_search", "", 0, nullptr, 0},  // v68
           {"rank", "", 0, nullptr, 0},  // v68
       },
       {},
       {}},
      {"bank_line_search_config", {{"k", "", 1, nullptr, 1}, {"v", "", 0, nullptr, 0}}, {}, {}},
      {"bank_line_search_data", {{"id", "INTEGER", 0, nullptr, 1}, {"block", "BLOB", 0, nullptr, 0}}, {}, {}},
      {"bank_line_search_docsize", {{"id", "INTEGER", 0, nullptr, 1}, {"sz", "BLOB", 0, nullptr, 0}}, {}, {}},
      {"bank_line_search_idx",
       {{"segid", "", 1, nullptr, 1}, {"term", "", 1, nullptr, 2}, {"pgno", "", 0, nullptr, 0}},
       {},
       {}},
      {"itc_record_search_docs",
       {
           {"search_row", "INTEGER", 0, nullptr, 1},  // v68
           {"record_id", "TEXT", 1, nullptr, 0},  // v68
           {"day", "TEXT", 0, nullptr, 0},  // v68
           {"invoice_number", "TEXT", 0, nullptr, 0},  // v68
           {"supplier_gstin", "TEXT", 0, nullptr, 0},  // v68
       },
       {},
       {{nullptr, true, {{"record_id"}}},
        {"idx_itc_record_search_docs_unindexed",
         false,
         {{"record_id"}},
         "day NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' OR (length(invoice_number) BETWEEN 1 AND 2 OR invoice_number GLOB '*[^ -~]*') OR (length(supplier_gstin) BETWEEN 1 AND 2 OR supplier_gstin GLOB '*[^ -~]*')"},  // v68
        {"idx_itc_record_search_docs_marked", false, {{"record_id"}}, "invoice_number GLOB '*[^0-9A-Za-z .,/&()+-]*' OR supplier_gstin GLOB '*[^0-9A-Za-z .,/&()+-]*'"}}},  // v68
      // The trigram index over itc_record_search_docs and the tables it keeps itself.
      {"itc_record_search",
       {
           {"invoice_number", "", 0, nullptr, 0},  // v68
           {"supplier_gstin", "", 0, nullptr, 0},  // v68
           {"itc_record_search", "", 0, nullptr, 0},  // v68
           {"rank", "", 0, nullptr, 0},  // v68
       },
       {},
       {}},
      {"itc_record_search_config", {{"k", "", 1, nullptr, 1}, {"v", "", 0, nullptr, 0}}, {}, {}},
      {"itc_record_search_data", {{"id", "INTEGER", 0, nullptr, 1}, {"block", "BLOB", 0, nullptr, 0}}, {}, {}},
      {"itc_record_search_docsize", {{"id", "INTEGER", 0, nullptr, 1}, {"sz", "BLOB", 0, nullptr, 0}}, {}, {}},
      {"itc_record_search_idx",
       {{"segid", "", 1, nullptr, 1}, {"term", "", 1, nullptr, 2}, {"pgno", "", 0, nullptr, 0}},
       {},
       {}},
      {"bill_reference_search_docs",
       {
           {"search_row", "INTEGER", 0, nullptr, 1},  // v71
           {"record_id", "TEXT", 1, nullptr, 0},  // v71
           {"bill_reference", "TEXT", 1, nullptr, 0},  // v71
       },
       {},
       {{nullptr, true, {{"record_id"}}}}},  // v71
      // The trigram index over bill_reference_search_docs and the tables it keeps itself.
      {"bill_reference_search",
       {
           {"bill_reference", "", 0, nullptr, 0},  // v71
           {"bill_reference_search", "", 0, nullptr, 0},  // v71
           {"rank", "", 0, nullptr, 0},  // v71
       },
       {},
       {}},
      {"bill_reference_search_config", {{"k", "", 1, nullptr, 1}, {"v", "", 0, nullptr, 0}}, {}, {}},
      {"bill_reference_search_data", {{"id", "INTEGER", 0, nullptr, 1}, {"block", "BLOB", 0, nullptr, 0}}, {}, {}},
      {"bill_reference_search_docsize", {{"id", "INTEGER", 0, nullptr, 1}, {"sz", "BLOB", 0, nullptr, 0}}, {}, {}},
      {"bill_reference_search_idx",
       {{"segid", "", 1, nullptr, 1}, {"term", "", 1, nullptr, 2}, {"pgno", "", 0, nullptr, 0}},
       {},
       {}},
      {"party_opening_bills",
       {
           {"id", "TEXT", 0, nullptr, 1},                 // v82
           {"company_id", "TEXT", 1, nullptr, 0},         // v82
           {"party_ledger_id", "TEXT", 1, nullptr, 0},    // v82
           {"bill_reference", "TEXT", 1, nullptr, 0},     // v82
           {"bill_date", "TEXT", 0, nullptr, 0},          // v82
           {"credit_days", "INTEGER", 0, nullptr, 0},     // v82
           {"amount_paise", "INTEGER", 1, nullptr, 0},    // v82
           {"created_at", "TEXT", 1, nullptr, 0},         // v82
       },
       {{"party_ledger_id", "ledgers", "id", "CASCADE"}},
       {{"idx_party_opening_bills_party", true, {{"party_ledger_id"}, {"bill_reference"}}}}},
      {"search_index_holds", {{"held", "INTEGER", 0, nullptr, 1}}, {}, {}},  // v69
      {"search_index_pending",
       {
           {"search_index", "TEXT", 1, nullptr, 1},  // v69
           {"search_row", "INTEGER", 1, nullptr, 2},  // v69
       },
       {},
       {}},
      {"books_beginning",
       {
           {"id", "INTEGER", 0, nullptr, 1},              // v80
           {"beginning_date", "TEXT", 1, nullptr, 0},     // v80
       },
       {},
       {}},
      {"closed_years",
       {
           {"id", "TEXT", 0, nullptr, 1},          // v90
           {"start_date", "TEXT", 1, nullptr, 0},  // v90
           {"end_date", "TEXT", 1, nullptr, 0},    // v90
       },
       {},
       {}},
  };
  // The reference points at the static vector, so it stays valid after the call and repeated calls
  // neither rebuild nor copy the tables. Being const, the list cannot be adjusted through it for a
  // single test; a caller that needs a variant has to copy the vector first.
  return tables;
}

}  // namespace korva::testing
