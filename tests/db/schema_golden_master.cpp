// The master file's expected tables and migration list.
#include "db/schema_golden.h"

namespace korva::testing {

// The table in which every applied migration is recorded, and which recorded() in the tests reads
// back. golden_master_tables copies this entry to the head of its list, so a change here changes
// what a migrated master file is expected to hold. The key is a single INTEGER column, which
// SQLite treats as an alias of the rowid and gives no index. That is why the index list is empty
// and golden_shape adds none for it either.
const GoldenTable& golden_schema_migrations_table() {
  static const GoldenTable table{"schema_migrations",
                                 {
                                     {"version", "INTEGER", 0, nullptr, 1},
                                     {"name", "TEXT", 1, nullptr, 0},
                                     {"applied_at", "TEXT", 1, nullptr, 0},
                                 },
                                 {},
                                 {}};
  return table;
}

// The order of the tables is free, since expect_matches_golden sorts the names and looks each
// table up by name. Foreign keys and indexes are sorted as well. The order of columns inside a
// table is not free: it is compared position by position. ALTER TABLE ADD COLUMN puts a new column
// last, so one added by a later migration belongs at the end of its table's list, as
// allow_negative_stock (v2) stands after updated_at (v1).
const std::vector<GoldenTable>& golden_master_tables() {
  // A default is the SQL text, so a string keeps its quotes: "'INR'" but "4". The key value counts
  // from 1 through a composite key, as 1, 2, 3 in role_permissions. The index of a primary key is
  // not listed, because golden_shape adds it and a second copy would make the lengths differ. An
  // index named nullptr belongs to a UNIQUE constraint. Index columns need their own "NOCASE",
  // even where the column has it. A partial condition is written with single spaces, since only
  // the text read from the file is squeezed.
  static const std::vector<GoldenTable> tables{
      golden_schema_migrations_table(),
      {"companies",
       {
           {"id", "TEXT", 0, nullptr, 1},                               // v1
           {"name", "TEXT", 1, nullptr, 0},                             // v1
           {"legal_name", "TEXT", 0, nullptr, 0},                       // v1
           {"gstin", "TEXT", 0, nullptr, 0},                            // v1
           {"pan", "TEXT", 0, nullptr, 0},                              // v1
           {"address", "TEXT", 0, nullptr, 0},                          // v1
           {"state", "TEXT", 0, nullptr, 0},                            // v1
           {"country", "TEXT", 1, "'India'", 0},                        // v1
           {"currency", "TEXT", 1, "'INR'", 0},                         // v1
           {"fy_start_month", "INTEGER", 1, "4", 0},                    // v1
           {"is_active", "INTEGER", 1, "1", 0},                         // v1
           {"created_at", "TEXT", 1, nullptr, 0},                       // v1
           {"updated_at", "TEXT", 1, nullptr, 0},                       // v1
           {"allow_negative_stock", "INTEGER", 1, "0", 0},              // v2
           {"tds_enabled", "INTEGER", 1, "0", 0},                       // v4
           {"tcs_enabled", "INTEGER", 1, "0", 0},                       // v4
           {"e_invoice_enabled", "INTEGER", 1, "0", 0},                 // v5
           {"e_invoice_min_turnover_paise", "INTEGER", 0, nullptr, 0},  // v5
           {"e_way_bill_enabled", "INTEGER", 1, "0", 0},                // v5
           {"e_way_bill_min_value_paise", "INTEGER", 0, nullptr, 0},    // v5
           {"phone", "TEXT", 0, nullptr, 0},                            // v8
           {"email", "TEXT", 0, nullptr, 0},                            // v8
           {"pincode", "TEXT", 0, nullptr, 0},                          // v8
           {"business_type", "TEXT", 0, nullptr, 0},                    // v8
           {"books_beginning_date", "TEXT", 0, nullptr, 0},             // v8
           {"website", "TEXT", 0, nullptr, 0},                          // v8
           {"logo_asset", "TEXT", 0, nullptr, 0},                       // v8
           {"signature_asset", "TEXT", 0, nullptr, 0},                  // v8
           {"default_bank_ledger_id", "TEXT", 0, nullptr, 0},           // v8
           {"last_opened_at", "TEXT", 0, nullptr, 0},                   // v13
       },
       {},
       {}},
      {"financial_years",
       {
           {"id", "TEXT", 0, nullptr, 1},          // v1
           {"company_id", "TEXT", 1, nullptr, 0},  // v1
           {"start_date", "TEXT", 1, nullptr, 0},  // v1
           {"end_date", "TEXT", 1, nullptr, 0},    // v1
           {"is_current", "INTEGER", 1, "0", 0},   // v1
           {"is_closed", "INTEGER", 1, "0", 0},    // v1
           {"created_at", "TEXT", 1, nullptr, 0},  // v1
       },
       {{"company_id", "companies", "id", "CASCADE"}},
       {{nullptr, true, {{"company_id"}, {"start_date"}, {"end_date"}}}}},
      {"app_settings",
       {
           {"key", "TEXT", 0, nullptr, 1},    // v1
           {"value", "TEXT", 0, nullptr, 0},  // v1
       },
       {},
       {}},
      {"audit_log",
       {
           {"id", "TEXT", 0, nullptr, 1},            // v3
           {"company_id", "TEXT", 0, nullptr, 0},    // v3
           {"entity_type", "TEXT", 1, nullptr, 0},   // v3
           {"entity_id", "TEXT", 0, nullptr, 0},     // v3
           {"action", "TEXT", 1, nullptr, 0},        // v3
           {"summary", "TEXT", 1, nullptr, 0},       // v3
           {"created_at", "TEXT", 1, nullptr, 0},    // v3
           {"performed_by", "TEXT", 0, nullptr, 0},  // v7
       },
       {},
       {}},
      {"users",
       {
           {"id", "TEXT", 0, nullptr, 1},                  // v7
           {"username", "TEXT", 1, nullptr, 0, "NOCASE"},  // v7
           {"display_name", "TEXT", 1, nullptr, 0},        // v7
           {"role", "TEXT", 1, nullptr, 0},                // v7
           {"password_hash", "TEXT", 1, nullptr, 0},       // v7
           {"status", "TEXT", 1, "'ACTIVE'", 0},           // v7
           {"created_at", "TEXT", 1, nullptr, 0},          // v7
           {"updated_at", "TEXT", 1, nullptr, 0},          // v7
           {"email", "TEXT", 0, nullptr, 0, "NOCASE"},     // v9
           {"phone", "TEXT", 0, nullptr, 0},               // v9
           {"designation", "TEXT", 0, nullptr, 0},         // v9
       },
       {},
       {{nullptr, true, {{"username", "NOCASE"}}},
        {"idx_users_email_unique", true, {{"email", "NOCASE"}}, "email IS NOT NULL"},
        {"idx_users_phone_unique", true, {{"phone"}}, "phone IS NOT NULL"}}},
      {"user_sessions",
       {
           {"id", "TEXT", 0, nullptr, 1},           // v7
           {"user_id", "TEXT", 1, nullptr, 0},      // v7
           {"started_at", "TEXT", 1, nullptr, 0},   // v7
           {"ended_at", "TEXT", 0, nullptr, 0},     // v7
           {"device_id", "TEXT", 0, nullptr, 0},    // v11
           {"device_name", "TEXT", 0, nullptr, 0},  // v11
       },
       {{"user_id", "users", "id", "NO ACTION"}},
       {}},
      {"roles",
       {
           {"id", "TEXT", 0, nullptr, 1},              // v11
           {"name", "TEXT", 1, nullptr, 0, "NOCASE"},  // v11
           {"description", "TEXT", 0, nullptr, 0},     // v11
           {"is_builtin", "INTEGER", 1, "0", 0},       // v11
           {"created_at", "TEXT", 1, nullptr, 0},      // v11
       },
       {},
       {{nullptr, true, {{"name", "NOCASE"}}}}},
      {"role_permissions",
       {
           {"role_id", "TEXT", 1, nullptr, 1},  // v11
           {"module", "TEXT", 1, nullptr, 2},   // v11
           {"action", "TEXT", 1, nullptr, 3},   // v11
       },
       {{"role_id", "roles", "id", "CASCADE"}},
       {}},
      {"user_company_roles",
       {
           {"id", "TEXT", 0, nullptr, 1},          // v12
           {"user_id", "TEXT", 1, nullptr, 0},     // v12
           {"company_id", "TEXT", 1, nullptr, 0},  // v12
           {"role_id", "TEXT", 1, nullptr, 0},     // v12
           {"status", "TEXT", 1, "'ACTIVE'", 0},   // v12
           {"created_at", "TEXT", 1, nullptr, 0},  // v12
           {"updated_at", "TEXT", 1, nullptr, 0},  // v12
       },
       {{"user_id", "users", "id", "CASCADE"},
        {"company_id", "companies", "id", "CASCADE"},
        {"role_id", "roles", "id", "NO ACTION"}},
       {{nullptr, true, {{"user_id"}, {"company_id"}}},
        {"idx_user_company_roles_user", false, {{"user_id"}, {"status"}}},
        {"idx_user_company_roles_company", false, {{"company_id"}, {"status"}}}}},
      {"support_tickets",
       {
           {"id", "TEXT", 0, nullptr, 1},                     // v14
           {"user_id", "TEXT", 0, nullptr, 0},                // v14
           {"company_id", "TEXT", 0, nullptr, 0},             // v14
           {"company_name", "TEXT", 0, nullptr, 0},           // v14
           {"category", "TEXT", 1, nullptr, 0},               // v14
           {"subject", "TEXT", 1, nullptr, 0},                // v14
           {"description", "TEXT", 1, nullptr, 0},            // v14
           {"status", "TEXT", 1, "'PENDING_SUBMISSION'", 0},  // v14
           {"app_version", "TEXT", 0, nullptr, 0},            // v14
           {"os_platform", "TEXT", 0, nullptr, 0},            // v14
           {"current_screen", "TEXT", 0, nullptr, 0},         // v14
           {"error_reference", "TEXT", 0, nullptr, 0},        // v14
           {"created_at", "TEXT", 1, nullptr, 0},             // v14
           {"updated_at", "TEXT", 1, nullptr, 0},             // v14
       },
       {{"user_id", "users", "id", "NO ACTION"}},
       {{"idx_support_tickets_user", false, {{"user_id"}, {"created_at"}}}}},
      {"support_ticket_attachments",
       {
           {"id", "TEXT", 0, nullptr, 1},             // v14
           {"ticket_id", "TEXT", 1, nullptr, 0},      // v14
           {"file_name", "TEXT", 1, nullptr, 0},      // v14
           {"stored_path", "TEXT", 1, nullptr, 0},    // v14
           {"size_bytes", "INTEGER", 1, nullptr, 0},  // v14
           {"created_at", "TEXT", 1, nullptr, 0},     // v14
       },
       {{"ticket_id", "support_tickets", "id", "CASCADE"}},
       {{"idx_support_ticket_attachments_ticket", false, {{"ticket_id"}}}}},
  };
  return tables;
}

// as_text turns each entry into its version and name, so {7, "local_users_and_sessions"} becomes
// "7 local_users_and_sessions". The result is compared with the program's own list and with the
// rows that migrated files hold in schema_migrations. Both parts are stored in the files, so
// renaming or renumbering a migration fails the tests even if its SQL stays the same. A new master
// migration needs its entry here, and its tables and columns in golden_master_tables.
const std::vector<GoldenMigration>& golden_master_migrations() {
  // Entries must stay in ascending order, because recorded() sorts by version and the two lists
  // are compared element by element. Versions 6 and 10 do not occur, so a position says nothing
  // about a version: the twelve entries end at 14, and the ninth is version 11. Code that needs a
  // certain version has to search for it, as the master upgrade test does.
  static const std::vector<GoldenMigration> list{
      {1, "init_master_schema"},
      {2, "allow_negative_stock_setting"},
      {3, "audit_log"},
      {4, "tds_tcs_company_settings"},
      {5, "einvoice_ewaybill_company_settings"},
      {7, "local_users_and_sessions"},
      {8, "company_profile_fields"},
      {9, "first_run_onboarding_owner_identity"},
      {11, "roles_and_permissions"},
      {12, "company_scoped_roles"},
      {13, "company_last_opened_at"},
      {14, "support_tickets"},
  };
  return list;
}

// Company files count their versions separately from the master file, so one number means
// different things in the two lists: 3 is audit_log in the master list and
// items_and_units_of_measure here, where audit_log is 10. The entries are compared in the same
// three ways, with the program's list, with a fresh file and with an upgraded one.
const std::vector<GoldenMigration>& golden_company_migrations() {
  // The versions run from 1 to 90 without a gap, so version n stands at index n - 1. The company
  // upgrade test relies on this when it takes the first 7 and then the first 20 migrations and
  // expects the file to stop at version 20. A skipped number below that would shift both cuts. New
  // entries go at the end, with the next number.
  static const std::vector<GoldenMigration> list{
      {1, "init_company_meta"},
      {2, "account_groups_and_ledgers"},
      {3, "items_and_units_of_measure"},
      {4, "voucher_engine"},
      {5, "godowns"},
      {6, "bill_allocations"},
      {7, "voucher_place_of_supply"},
      {8, "banking"},
      {9, "cost_centres"},
      {10, "audit_log"},
      {11, "tds_tcs_foundation"},
      {12, "itc_reconciliation"},
      {13, "einvoice_records"},
      {14, "eway_bill_records"},
      {15, "batch_expiry_reorder"},
      {16, "item_barcode"},
      {17, "ecommerce_connector_foundation"},
      {18, "gst_integration_gateway_foundation"},
      {19, "gst_2b_reconciliation_upgrade"},
      {20, "marketplace_connector_foundation"},
      {21, "ecommerce_normalized_order_status"},
      {22, "quotations_and_sales_orders"},
      {23, "purchase_orders"},
      {24, "delivery_and_receipt_notes"},
      {25, "print_template_settings"},
      {26, "price_lists_and_discounts"},
      {27, "voucher_inventory_line_discount"},
      {28, "bill_of_materials"},
      {29, "bank_statement_import"},
      {30, "audit_log_performed_by"},
      {31, "import_batches"},
      {32, "accounting_lock_date"},
      {33, "performance_indexes"},
      {34, "ledger_shipping_address"},
      {35, "voucher_inventory_line_rate_mode"},
      {36, "voucher_document_reference_fields"},
      {37, "voucher_commercial_charges"},
      {38, "team_mode_foundation"},
      {39, "compliance_settings_and_jobs"},
      {40, "notification_outbox"},
      {41, "integration_provider_config"},
      {42, "tax_filing_preparation_foundation"},
      {43, "tax_preparation_gap_closure"},
      {44, "mtr_import_canonical_model"},
      {45, "inventory_movement_line"},
      {46, "kept_balances"},
      {47, "voucher_status_on_lines"},
      {48, "kept_stock_costs"},
      {49, "voucher_list_order"},
      {50, "imported_voucher_keys"},
      {51, "integrity_scan_results"},
      {52, "recost_receipt_note_goods"},
      {53, "flat_voucher_writes"},
      {54, "kept_structure_checks"},
      {55, "kept_stock_totals"},
      {56, "kept_ledger_totals"},
      {57, "redundant_line_indexes"},
      {58, "kept_open_bills"},
      {59, "search_indexes"},
      {60, "item_mappings_by_item"},
      {61, "kept_balances_in_one_step"},
      {62, "kept_open_due"},
      {63, "short_search_texts"},
      {64, "kept_open_steps"},
      {65, "compliance_search_indexes"},
      {66, "kept_open_months"},
      {67, "named_returns_first"},
      {68, "dated_search_indexes"},
      {69, "held_search_indexes"},
      {70, "settling_rows_index"},
      {71, "bill_reference_search"},
      {72, "rows_without_godown"},
      {73, "naming_rows_indexes"},
      {74, "posted_entries_by_date"},
      {75, "kept_ledger_days"},
      {76, "kept_billed_months"},
      {77, "search_triggers_without_temporary_tables"},
      {78, "new_bills_without_temporary_tables"},
      {79, "kept_stock_cost_heads"},
      {80, "party_opening_bills"},
      {81, "item_opening_godown"},
      {82, "books_opening"},
      {83, "freight_sac"},
      {84, "team_request_digests"},
      {85, "kept_year_sums"},
      {86, "postings_from_indexes"},
      {87, "bills_by_party_and_name"},
      {88, "goods_lines_in_order"},
      {89, "kept_party_sums"},
      {90, "closed_books"},
  };
  return list;
}

}  // namespace korva::testing
