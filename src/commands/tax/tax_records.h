// The records of the TDS, TCS and tax-filing commands, declared once: every
// input record with its decoder and every result record with its writer.
// The tax commands (sections, deductions, challans, statements, the GST
// reconciliation, income-tax adjustments, the tax profile and workings) all
// take and return these, so a later command only binds its function.
//
// Decoding checks shape and JSON types only: tax types, flows, quarters,
// dates and ids are plain text, and every integer takes any signed 64-bit
// value, zero and negatives included. Every rule on the values belongs to
// the command that receives the record.
//
// In the array form every optional field still needs its element (null is
// accepted); only `effective_to` of a new section may be left off the end.
//
// The result records are written keys in declaration order, no field ever
// left out. `summary_json` of a working is text whose content is JSON made
// elsewhere: it is written as an escaped string, never re-parsed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "codec/record.h"
#include "core/money.h"
#include "reports/gst_registers.h"
#include "reports/itc_reconciliation.h"

namespace korva {

// ---- closed sets ----
//
// The input records keep these as texts, so that a refusal names the value
// as sent, and the stored records keep them as their tables hold them (no
// table holds its column to the set); the commands decode them once where
// they decide. Only a result this system makes itself holds its enum.

enum class AssesseeType { Individual, Huf, Proprietorship, Partnership, Llp, Company, Other };
KORVA_ENUM_NAMES(AssesseeType, {AssesseeType::Individual, "INDIVIDUAL"}, {AssesseeType::Huf, "HUF"},
                 {AssesseeType::Proprietorship, "PROPRIETORSHIP"}, {AssesseeType::Partnership, "PARTNERSHIP"},
                 {AssesseeType::Llp, "LLP"}, {AssesseeType::Company, "COMPANY"}, {AssesseeType::Other, "OTHER"})

enum class GstRegistration { Registered, Unregistered };
KORVA_ENUM_NAMES(GstRegistration, {GstRegistration::Registered, "REGISTERED"},
                 {GstRegistration::Unregistered, "UNREGISTERED"})

enum class GstTaxpayerType { Regular, Composition, Sez, Other };
KORVA_ENUM_NAMES(GstTaxpayerType, {GstTaxpayerType::Regular, "REGULAR"}, {GstTaxpayerType::Composition, "COMPOSITION"},
                 {GstTaxpayerType::Sez, "SEZ"}, {GstTaxpayerType::Other, "OTHER"})

enum class GstReturnFrequency { Monthly, Quarterly };
KORVA_ENUM_NAMES(GstReturnFrequency, {GstReturnFrequency::Monthly, "MONTHLY"},
                 {GstReturnFrequency::Quarterly, "QUARTERLY"})

// A working is an original statement or a correction of an earlier one.
enum class StatementKind { Original, Correction };
KORVA_ENUM_NAMES(StatementKind, {StatementKind::Original, "ORIGINAL"}, {StatementKind::Correction, "CORRECTION"})

// An ERROR issue blocks a working's approval; REVIEW_REQUIRED only asks for
// a look.
enum class IssueSeverity { Error, ReviewRequired };
KORVA_ENUM_NAMES(IssueSeverity, {IssueSeverity::Error, "ERROR"}, {IssueSeverity::ReviewRequired, "REVIEW_REQUIRED"})

// An income-tax adjustment, and the working over them, until every
// adjustment was reviewed.
enum class ReviewStatus { ReviewRequired, Reviewed };
KORVA_ENUM_NAMES(ReviewStatus, {ReviewStatus::ReviewRequired, "REVIEW_REQUIRED"}, {ReviewStatus::Reviewed, "REVIEWED"})

// ---- input records ----

struct NewTaxSectionInput {
  std::string tax_type;
  std::string section_code;
  std::string display_name;
  Rate rate_basis_points;
  std::string effective_from;
  std::optional<std::string> effective_to;
};
KORVA_RECORD(NewTaxSectionInput, FIELD(tax_type), FIELD(section_code, ONE_LINE), FIELD(display_name, ONE_LINE),
             FIELD(rate_basis_points), FIELD(effective_from), FIELD_DEFAULT_NONE(effective_to))

// `source_voucher_id` carries the source voucher's NUMBER as the user sees
// it; the command resolves it to the voucher.
struct NewTaxDeductionInput {
  std::string source_voucher_id;
  std::string party_ledger_id;
  std::string flow;
  std::string section_id;
  Money base_amount_paise;
  std::string voucher_date;
  std::string financial_year_id;
};
KORVA_RECORD(NewTaxDeductionInput, FIELD(source_voucher_id), FIELD(party_ledger_id), FIELD(flow), FIELD(section_id),
             FIELD(base_amount_paise), FIELD(voucher_date), FIELD(financial_year_id))

struct ChallanInput {
  std::string tax_type;
  std::string challan_reference;
  std::optional<std::string> bsr_code;
  std::string payment_date;
  Money amount_paise;
  Money tax_paise;
  Money interest_paise;
  Money fee_paise;
  Money other_paise;
  std::string financial_year;
  std::string quarter;
};
KORVA_RECORD(ChallanInput, FIELD(tax_type), FIELD(challan_reference), FIELD_OPTIONAL(bsr_code), FIELD(payment_date),
             FIELD(amount_paise), FIELD(tax_paise), FIELD(interest_paise), FIELD(fee_paise), FIELD(other_paise),
             FIELD(financial_year), FIELD(quarter))

struct AdjustmentInput {
  std::string financial_year;
  std::string assessment_year;
  std::string category;
  Money amount_paise;
  std::string direction;
  std::string reason;
  std::optional<std::string> source_reference;
};
KORVA_RECORD(AdjustmentInput, FIELD(financial_year), FIELD(assessment_year), FIELD(category), FIELD(amount_paise),
             FIELD(direction), FIELD(reason), FIELD_OPTIONAL(source_reference))

struct SaveTaxProfileInput {
  std::string legal_name;
  std::optional<std::string> trade_name;
  std::optional<std::string> pan;
  std::optional<std::string> gstin;
  std::optional<std::string> tan;
  std::string assessee_type;
  std::optional<std::string> state;
  std::string gst_registration;
  std::optional<std::string> gst_taxpayer_type;
  std::optional<std::string> gst_return_frequency;
  std::optional<std::string> responsible_person;
  std::optional<std::string> deductor_type;
};
KORVA_RECORD(SaveTaxProfileInput, FIELD(legal_name), FIELD_OPTIONAL(trade_name), FIELD_OPTIONAL(pan),
             FIELD_OPTIONAL(gstin), FIELD_OPTIONAL(tan), FIELD(assessee_type), FIELD_OPTIONAL(state),
             FIELD(gst_registration), FIELD_OPTIONAL(gst_taxpayer_type), FIELD_OPTIONAL(gst_return_frequency),
             FIELD_OPTIONAL(responsible_person), FIELD_OPTIONAL(deductor_type))

struct PrepareInput {
  std::string tax_type;
  std::string return_form;
  std::string financial_year;
  std::optional<std::string> assessment_year;
  std::optional<std::string> period;
  std::string form_version;
  std::string source_from;
  std::string source_to;
  std::optional<std::string> statement_kind;
  std::optional<std::string> original_filing_id;
};
KORVA_RECORD(PrepareInput, FIELD(tax_type), FIELD(return_form), FIELD(financial_year),
             FIELD_OPTIONAL(assessment_year), FIELD_OPTIONAL(period), FIELD(form_version), FIELD(source_from),
             FIELD(source_to), FIELD_OPTIONAL(statement_kind), FIELD_OPTIONAL(original_filing_id))

// ---- result records ----

// A section as stored; read from its row by column name.
struct TaxSection {
  std::string id;
  std::string tax_type;
  std::string section_code;
  std::string display_name;
  Rate rate_basis_points;
  std::string effective_from;
  std::optional<std::string> effective_to;
  std::string status;
};
KORVA_RECORD(TaxSection, FIELD(id), FIELD(tax_type), FIELD(section_code), FIELD(display_name),
             FIELD(rate_basis_points), FIELD(effective_from), FIELD_OPTIONAL(effective_to), FIELD(status))

struct TaxDeductionResult {
  std::string id;
  std::string deduction_voucher_id;
  Money tax_amount_paise;
};
KORVA_RECORD(TaxDeductionResult, FIELD(id), FIELD(deduction_voucher_id), FIELD(tax_amount_paise))

struct TaxChallan {
  std::string id;
  std::string company_id;
  std::string tax_type;
  std::string challan_reference;
  std::optional<std::string> bsr_code;
  std::string payment_date;
  Money amount_paise;
  Money tax_paise;
  Money interest_paise;
  Money fee_paise;
  Money other_paise;
  std::string financial_year;
  std::string quarter;
  Money allocated_paise;
  std::string status;
};
KORVA_RECORD(TaxChallan, FIELD(id), FIELD(company_id), FIELD(tax_type), FIELD(challan_reference),
             FIELD_OPTIONAL(bsr_code), FIELD(payment_date), FIELD(amount_paise), FIELD(tax_paise),
             FIELD(interest_paise), FIELD(fee_paise), FIELD(other_paise), FIELD(financial_year), FIELD(quarter),
             FIELD(allocated_paise), FIELD(status))

struct TdsStatement {
  std::string tax_type;
  std::string financial_year;
  std::string quarter;
  std::string form_status;
  std::string status;
  bool tan_present = false;
  int64_t deduction_count = 0;
  Money deduction_total_paise;
  std::vector<TaxChallan> challans;
  int64_t unallocated_deductions = 0;
  std::vector<std::string> validation_issues;
};
KORVA_RECORD(TdsStatement, FIELD(tax_type), FIELD(financial_year), FIELD(quarter), FIELD(form_status), FIELD(status),
             FIELD(tan_present), FIELD(deduction_count), FIELD(deduction_total_paise), FIELD(challans),
             FIELD(unallocated_deductions), FIELD(validation_issues))

// The figures the GSTR-1/GSTR-3B reconciliation compares, in report order.
enum class GstMetric {
  GrossOutwardTurnover,
  TaxableValue,
  ZeroRatedValue,
  ExemptNilNonGst,
  Igst,
  Cgst,
  SgstUtgst,
  Cess
};
KORVA_ENUM_NAMES(GstMetric, {GstMetric::GrossOutwardTurnover, "GROSS_OUTWARD_TURNOVER"},
                 {GstMetric::TaxableValue, "TAXABLE_VALUE"}, {GstMetric::ZeroRatedValue, "ZERO_RATED_VALUE"},
                 {GstMetric::ExemptNilNonGst, "EXEMPT_NIL_NON_GST"}, {GstMetric::Igst, "IGST"},
                 {GstMetric::Cgst, "CGST"}, {GstMetric::SgstUtgst, "SGST_UTGST"}, {GstMetric::Cess, "CESS"})

// MISSING_SOURCE until the books and both returns give the figure.
enum class MetricStatus { MissingSource, Matched, Mismatch };
KORVA_ENUM_NAMES(MetricStatus, {MetricStatus::MissingSource, "MISSING_SOURCE"}, {MetricStatus::Matched, "MATCHED"},
                 {MetricStatus::Mismatch, "MISMATCH"})

struct ReconciliationMetric {
  GstMetric metric = GstMetric::GrossOutwardTurnover;
  std::optional<Money> books_paise;
  std::optional<Money> gstr1_paise;
  std::optional<Money> gstr3b_paise;
  std::optional<Money> difference_paise;
  MetricStatus status = MetricStatus::MissingSource;
};
KORVA_RECORD(ReconciliationMetric, FIELD(metric), FIELD_OPTIONAL(books_paise), FIELD_OPTIONAL(gstr1_paise),
             FIELD_OPTIONAL(gstr3b_paise), FIELD_OPTIONAL(difference_paise), FIELD(status))

struct ReconciliationDrilldownRow {
  std::string voucher_id;
  std::string voucher_number;
  std::string voucher_date;
  std::string party_name;
  Money taxable_paise;
  Money igst_paise;
  Money cgst_paise;
  Money sgst_paise;
  std::string source_section;
};
KORVA_RECORD(ReconciliationDrilldownRow, FIELD(voucher_id), FIELD(voucher_number), FIELD(voucher_date),
             FIELD(party_name), FIELD(taxable_paise), FIELD(igst_paise), FIELD(cgst_paise), FIELD(sgst_paise),
             FIELD(source_section))

// A sales-register row as a drill-down row of the GSTR-1/GSTR-3B
// reconciliation: "GSTR-1 B2B" only for a row classified exactly "B2B".
ReconciliationDrilldownRow drilldown_from_register_row(const GstRegisterRow& row);

struct TaxValidationIssue {
  std::string code;
  std::string tax_type;
  std::string return_form;
  std::optional<std::string> field_section;
  std::string message;
  std::optional<std::string> source_reference;
  std::string severity;
};
KORVA_RECORD(TaxValidationIssue, FIELD(code), FIELD(tax_type), FIELD(return_form), FIELD_OPTIONAL(field_section),
             FIELD(message), FIELD_OPTIONAL(source_reference), FIELD(severity))

struct GstReconciliation {
  std::vector<ReconciliationMetric> metrics;
  std::vector<ReconciliationDrilldownRow> drilldown;
  std::vector<TaxValidationIssue> validation_issues;
};
KORVA_RECORD(GstReconciliation, FIELD(metrics), FIELD(drilldown), FIELD(validation_issues))

struct ItcPeriodStatus {
  std::string status;
  std::optional<std::string> imported_at;
  int64_t document_count = 0;
  int64_t matched_count = 0;
  int64_t unmatched_count = 0;
  int64_t reviewed_count = 0;
  Money book_itc_paise;
  Money itc_2b_paise;
  Money matched_itc_paise;
  int64_t missing_in_books_count = 0;
  int64_t missing_in_2b_count = 0;
  std::vector<std::string> readiness_warnings;
  std::vector<ItcRecord> records;
};
KORVA_RECORD(ItcPeriodStatus, FIELD(status), FIELD_OPTIONAL(imported_at), FIELD(document_count),
             FIELD(matched_count), FIELD(unmatched_count), FIELD(reviewed_count), FIELD(book_itc_paise),
             FIELD(itc_2b_paise), FIELD(matched_itc_paise), FIELD(missing_in_books_count),
             FIELD(missing_in_2b_count), FIELD(readiness_warnings), FIELD(records))

struct IncomeTaxAdjustment {
  std::string id;
  std::string company_id;
  std::string financial_year;
  std::string assessment_year;
  std::string category;
  Money amount_paise;
  std::string direction;
  std::string reason;
  std::optional<std::string> source_reference;
  std::string source;
  bool is_manual = false;
  std::string review_status;
  std::string created_at;
  std::string updated_at;
};
KORVA_RECORD(IncomeTaxAdjustment, FIELD(id), FIELD(company_id), FIELD(financial_year), FIELD(assessment_year),
             FIELD(category), FIELD(amount_paise), FIELD(direction), FIELD(reason), FIELD_OPTIONAL(source_reference),
             FIELD(source), FIELD(is_manual), FIELD(review_status), FIELD(created_at), FIELD(updated_at))

struct TaxableIncomeWorking {
  Money book_profit_paise;
  Money additions_paise;
  Money deductions_paise;
  Money taxable_income_working_paise;
  ReviewStatus review_status = ReviewStatus::ReviewRequired;
  std::vector<IncomeTaxAdjustment> adjustments;
};
KORVA_RECORD(TaxableIncomeWorking, FIELD(book_profit_paise), FIELD(additions_paise), FIELD(deductions_paise),
             FIELD(taxable_income_working_paise), FIELD(review_status), FIELD(adjustments))

struct TaxReturnRegistryEntry {
  std::string tax_type;
  std::string return_form;
  std::string version;
  std::string effective_from;
  std::optional<std::string> effective_to;
  std::string applicability;
  std::string filing_provider_status;
};
KORVA_RECORD(TaxReturnRegistryEntry, FIELD(tax_type), FIELD(return_form), FIELD(version), FIELD(effective_from),
             FIELD_OPTIONAL(effective_to), FIELD(applicability), FIELD(filing_provider_status))

// The company's tax identity as stored (or the default one before the
// first save), or the effective one with its gaps filled from the company.
struct TaxProfile {
  std::string company_id;
  std::string legal_name;
  std::optional<std::string> trade_name;
  std::optional<std::string> pan;
  std::optional<std::string> gstin;
  std::optional<std::string> tan;
  std::string assessee_type = "OTHER";
  std::optional<std::string> state;
  std::string gst_registration = "UNREGISTERED";
  std::optional<std::string> gst_taxpayer_type;
  std::optional<std::string> gst_return_frequency;
  std::optional<std::string> responsible_person;
  std::optional<std::string> deductor_type;
  std::string updated_at;
};
KORVA_RECORD(TaxProfile, FIELD(company_id), FIELD(legal_name), FIELD_OPTIONAL(trade_name), FIELD_OPTIONAL(pan),
             FIELD_OPTIONAL(gstin), FIELD_OPTIONAL(tan), FIELD(assessee_type), FIELD_OPTIONAL(state),
             FIELD(gst_registration), FIELD_OPTIONAL(gst_taxpayer_type), FIELD_OPTIONAL(gst_return_frequency),
             FIELD_OPTIONAL(responsible_person), FIELD_OPTIONAL(deductor_type), FIELD(updated_at))

struct TaxFilingWork {
  std::string id;
  std::string company_id;
  std::string tax_type;
  std::string return_form;
  std::string financial_year;
  std::optional<std::string> assessment_year;
  std::optional<std::string> period;
  std::string form_version;
  std::string status;
  std::string source_from;
  std::string source_to;
  int64_t source_voucher_count = 0;
  bool source_data_changed = false;
  std::string summary_json;
  std::string prepared_at;
  std::optional<std::string> reviewed_by;
  std::optional<std::string> reviewed_at;
  std::optional<std::string> review_note;
  std::optional<std::string> filed_at;
  std::optional<std::string> acknowledgement_reference;
  std::optional<std::string> provider_id;
  std::optional<std::string> last_error_category;
  std::string statement_kind;
  std::optional<std::string> original_filing_id;
  std::vector<TaxValidationIssue> validation_issues;
};
KORVA_RECORD(TaxFilingWork, FIELD(id), FIELD(company_id), FIELD(tax_type), FIELD(return_form), FIELD(financial_year),
             FIELD_OPTIONAL(assessment_year), FIELD_OPTIONAL(period), FIELD(form_version), FIELD(status),
             FIELD(source_from), FIELD(source_to), FIELD(source_voucher_count), FIELD(source_data_changed),
             FIELD(summary_json), FIELD(prepared_at), FIELD_OPTIONAL(reviewed_by), FIELD_OPTIONAL(reviewed_at),
             FIELD_OPTIONAL(review_note), FIELD_OPTIONAL(filed_at), FIELD_OPTIONAL(acknowledgement_reference),
             FIELD_OPTIONAL(provider_id), FIELD_OPTIONAL(last_error_category), FIELD(statement_kind),
             FIELD_OPTIONAL(original_filing_id), FIELD(validation_issues))

}  // namespace korva
