// A goods or service document (invoice, note, quotation, order) drawn as a
// PDF by the core, with Pango and Cairo: HarfBuzz shapes every script, so a
// Devanagari or Tamil party name prints with its matras and conjuncts in
// place, and the faces it uses (Noto, with "₹") are embedded in the file.
//
// The page follows the print centre's HTML preview block for block and word
// for word: the copy strip with the title as the main heading, the letterhead
// and title block, the two information panels, Bill To and Ship To, the item
// table with each line's HSN/SAC, rate and tax, the tax summary by HSN/SAC,
// the totals (the document's own summary rows), the amount in words, bank
// details, terms, declaration and jurisdiction, the signatures, the footer and
// the brand line. The preview's choices come with the call: template colour
// and face, paper and orientation, the hidden sections and the presentation.
//
// Command get_printable_document_pdf: the document as get_printable_document,
// get_quotation_printable_document or get_purchase_order_printable_document
// give it (with their gate and refusals, in their order), then drawn; the
// answer is the PDF as base64. Refusals of the options, after the gate and
// before the document is read: "Unknown paper size: <key>", "Unknown
// orientation: <text>", "Accent colour must be #rrggbb". Read-only.
//
// Accounting vouchers (payment, receipt, contra, journal) are drawn from the
// same document by their ledger entries, and reports from the rows the
// interface sends (get_report_pdf), in the same faces.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "codec/record.h"
#include "commands/printing/printable_document.h"
#include "core/app_error.h"
#include "db/app_state.h"

namespace korva {

struct PdfImage {
  std::string mime;
  std::string data;  // base64
};
KORVA_RECORD(PdfImage, FIELD(mime), FIELD(data))

// The print centre's choices for one PDF. Left out, a switch or text takes
// the print centre's own default.
struct DocumentPdfOptions {
  std::string paper_size = "A4";
  std::string orientation = "portrait";
  std::string accent = "#282828";
  bool serif = false;
  bool hide_bank = false;
  bool hide_terms = false;
  bool hide_narration = false;
  bool show_logo = true;
  bool show_bill_to = true;
  bool show_ship_to = true;
  bool show_order_details = true;
  bool show_shipping_details = true;
  bool show_payment_terms = true;
  bool show_bank_details = true;
  bool show_terms = true;
  bool show_declaration = false;
  bool show_seller_stamp = true;
  bool show_authorized_signature = true;
  bool show_buyer_signature = false;
  bool show_footer = true;
  std::optional<PdfImage> stamp;
  std::optional<PdfImage> authorized_signature;
  std::string declaration;
  std::string jurisdiction_city;
  std::string jurisdiction_state;
  std::string jurisdiction_clause;
  std::string terms;
  std::string footer;
};
KORVA_RECORD(DocumentPdfOptions, FIELD_DEFAULT(paper_size), FIELD_DEFAULT(orientation), FIELD_DEFAULT(accent),
             FIELD_DEFAULT(serif), FIELD_DEFAULT(hide_bank), FIELD_DEFAULT(hide_terms), FIELD_DEFAULT(hide_narration),
             FIELD_DEFAULT(show_logo), FIELD_DEFAULT(show_bill_to), FIELD_DEFAULT(show_ship_to),
             FIELD_DEFAULT(show_order_details), FIELD_DEFAULT(show_shipping_details),
             FIELD_DEFAULT(show_payment_terms), FIELD_DEFAULT(show_bank_details), FIELD_DEFAULT(show_terms),
             FIELD_DEFAULT(show_declaration), FIELD_DEFAULT(show_seller_stamp),
             FIELD_DEFAULT(show_authorized_signature), FIELD_DEFAULT(show_buyer_signature),
             FIELD_DEFAULT(show_footer), FIELD_OPTIONAL(stamp), FIELD_OPTIONAL(authorized_signature),
             FIELD_DEFAULT(declaration), FIELD_DEFAULT(jurisdiction_city), FIELD_DEFAULT(jurisdiction_state),
             FIELD_DEFAULT(jurisdiction_clause), FIELD_DEFAULT(terms), FIELD_DEFAULT(footer))

// The PDF file's bytes; Validation for options it cannot draw with.
Result<std::string> render_document_pdf(const PrintableDocument& doc, const DocumentPdfOptions& options);

// A report as the interface has laid its rows out (texts already formatted),
// drawn on A4 with the same faces as the documents: the company block, the
// title and its context, each section as a table whose header row repeats on
// every page, a running header from the second page on, and the title and
// "Page i of n" at every page's foot.
struct ReportPdfCompany {
  std::string name;
  std::optional<std::string> address;
  std::optional<std::string> gstin;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> website;
  std::optional<PdfImage> logo;  // a PNG is drawn; another image is left out
};
KORVA_RECORD(ReportPdfCompany, FIELD(name), FIELD_OPTIONAL(address), FIELD_OPTIONAL(gstin), FIELD_OPTIONAL(phone),
             FIELD_OPTIONAL(email), FIELD_OPTIONAL(website), FIELD_OPTIONAL(logo))

struct ReportPdfSection {
  std::optional<std::string> heading;
  std::vector<std::string> columns;  // none: the rows are lines without a header band
  std::vector<std::vector<std::string>> rows;
  std::vector<int64_t> numeric_columns;  // right-aligned, counted from 0
  std::vector<int64_t> column_widths_mm;  // by column; 0 or missing: as wide as its texts ask
  int64_t font_size_tenths = 80;           // tenths of a point
  bool bold_last_row = false;              // the last row is a total
};
KORVA_RECORD(ReportPdfSection, FIELD_OPTIONAL(heading), FIELD_DEFAULT(columns), FIELD(rows),
             FIELD_DEFAULT(numeric_columns), FIELD_DEFAULT(column_widths_mm), FIELD_DEFAULT(font_size_tenths),
             FIELD_DEFAULT(bold_last_row))

struct ReportPdfInput {
  ReportPdfCompany company;
  std::string title;
  std::string context;
  std::vector<std::string> subject_lines;  // under the context (a statement's party)
  std::vector<ReportPdfSection> sections;
  std::string orientation = "portrait";
  std::string notice;     // a closing note in small print
  bool sign_off = false;  // "For <company>" and "Authorized Signatory" at the end
};
KORVA_RECORD(ReportPdfInput, FIELD(company), FIELD(title), FIELD_DEFAULT(context), FIELD_DEFAULT(subject_lines),
             FIELD(sections), FIELD_DEFAULT(orientation), FIELD_DEFAULT(notice), FIELD_DEFAULT(sign_off))

// The report's PDF bytes; Validation for a report without a title, an
// unknown orientation or a font size outside 5 to 14 points.
Result<std::string> render_report_pdf(const ReportPdfInput& report);

// After the gate (PRINT_PDF and the document's module).
Result<std::string> get_printable_document_pdf(AppState& state, const db::Connection& conn,
                                               std::string_view company_id, const std::string& document_type,
                                               const std::optional<std::string>& voucher_id,
                                               const std::optional<std::string>& document_id,
                                               const std::optional<std::string>& party_ledger_id,
                                               const DocumentPdfOptions& options);

// Command get_report_pdf: the report's PDF as base64. It reads nothing of
// the books (the interface sends the rows it shows); it asks what printing
// asks, PRINT_PDF, of a member of the company.
Result<std::string> get_report_pdf(const db::Connection& conn, std::string_view company_id,
                                   const ReportPdfInput& report);

}  // namespace korva
