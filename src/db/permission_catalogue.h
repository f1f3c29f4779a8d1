// The permission catalogue: every module and action a role grant can name.
//
// Grants are stored and sent as these exact upper-case names; in the code a
// module or action is one of these enums, so a misspelled name does not
// compile. The order is the catalogue's own (the role screens list it so).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "codec/field_codec.h"

namespace korva {

enum class Module {
  Dashboard,
  Parties,
  Items,
  Sales,
  Purchase,
  CreditNote,
  DebitNote,
  Receipt,
  Payment,
  Contra,
  Journal,
  Inventory,
  PartyLedger,
  DayBook,
  SalesRegister,
  PurchaseRegister,
  TrialBalance,
  ProfitLoss,
  BalanceSheet,
  Receivables,
  Payables,
  GstReports,
  Gstr1,
  Gstr3b,
  Hsn,
  TallyExport,
  CaExport,
  PrintPdf,
  CompanySettings,
  UserManagement,
  RoleManagement,
  DeviceManagement,
  BackupRestore,
  Einvoice,
  Ewaybill,
  ComplianceSettings,
  Notifications,
  NotificationSettings,
  GstReturn,
  GstFile,
  IncomeTax,
  IncomeTaxFile,
  TdsTcs,
  TdsTcsFile,
  TaxSettings,
};

enum class Action {
  View,
  Create,
  Edit,
  Post,
  Cancel,
  Archive,
  Print,
  Export,
  Approve,
  File,
};

KORVA_ENUM_NAMES(Module, {Module::Dashboard, "DASHBOARD"}, {Module::Parties, "PARTIES"}, {Module::Items, "ITEMS"},
                 {Module::Sales, "SALES"}, {Module::Purchase, "PURCHASE"}, {Module::CreditNote, "CREDIT_NOTE"},
                 {Module::DebitNote, "DEBIT_NOTE"}, {Module::Receipt, "RECEIPT"}, {Module::Payment, "PAYMENT"},
                 {Module::Contra, "CONTRA"}, {Module::Journal, "JOURNAL"}, {Module::Inventory, "INVENTORY"},
                 {Module::PartyLedger, "PARTY_LEDGER"}, {Module::DayBook, "DAY_BOOK"},
                 {Module::SalesRegister, "SALES_REGISTER"}, {Module::PurchaseRegister, "PURCHASE_REGISTER"},
                 {Module::TrialBalance, "TRIAL_BALANCE"}, {Module::ProfitLoss, "PROFIT_LOSS"},
                 {Module::BalanceSheet, "BALANCE_SHEET"}, {Module::Receivables, "RECEIVABLES"},
                 {Module::Payables, "PAYABLES"}, {Module::GstReports, "GST_REPORTS"}, {Module::Gstr1, "GSTR1"},
                 {Module::Gstr3b, "GSTR3B"}, {Module::Hsn, "HSN"}, {Module::TallyExport, "TALLY_EXPORT"},
                 {Module::CaExport, "CA_EXPORT"}, {Module::PrintPdf, "PRINT_PDF"},
                 {Module::CompanySettings, "COMPANY_SETTINGS"}, {Module::UserManagement, "USER_MANAGEMENT"},
                 {Module::RoleManagement, "ROLE_MANAGEMENT"}, {Module::DeviceManagement, "DEVICE_MANAGEMENT"},
                 {Module::BackupRestore, "BACKUP_RESTORE"}, {Module::Einvoice, "EINVOICE"},
                 {Module::Ewaybill, "EWAYBILL"}, {Module::ComplianceSettings, "COMPLIANCE_SETTINGS"},
                 {Module::Notifications, "NOTIFICATIONS"}, {Module::NotificationSettings, "NOTIFICATION_SETTINGS"},
                 {Module::GstReturn, "GST_RETURN"}, {Module::GstFile, "GST_FILE"}, {Module::IncomeTax, "INCOME_TAX"},
                 {Module::IncomeTaxFile, "INCOME_TAX_FILE"}, {Module::TdsTcs, "TDS_TCS"},
                 {Module::TdsTcsFile, "TDS_TCS_FILE"}, {Module::TaxSettings, "TAX_SETTINGS"})
KORVA_ENUM_NAMES(Action, {Action::View, "VIEW"}, {Action::Create, "CREATE"}, {Action::Edit, "EDIT"},
                 {Action::Post, "POST"}, {Action::Cancel, "CANCEL"}, {Action::Archive, "ARCHIVE"},
                 {Action::Print, "PRINT"}, {Action::Export, "EXPORT"}, {Action::Approve, "APPROVE"},
                 {Action::File, "FILE"})

// One grant: what a command needs of the acting user's role.
struct Grant {
  Module module;
  Action action;
};

inline std::string_view module_name(Module m) { return codec::enum_name(m); }
inline std::string_view action_name(Action a) { return codec::enum_name(a); }
inline std::optional<Module> module_from_name(std::string_view name) { return codec::enum_from_name<Module>(name); }
inline std::optional<Action> action_from_name(std::string_view name) { return codec::enum_from_name<Action>(name); }

// The stored names of every module and action, in catalogue order.
std::span<const std::string_view> permission_modules();  // 45 modules
std::span<const std::string_view> permission_actions();  // 10 actions

}  // namespace korva
