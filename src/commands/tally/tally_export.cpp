#include "commands/tally/tally_export.h"
#include "commands/tally/register.h"

#include "dispatch/command_binding.h"
#include "exchange/tally_xml_writer.h"
#include "reports/gstr_workings.h"

namespace korva {

namespace {

// The company's state and GSTIN, which the GST warnings judge places of
// supply by, from the master file.
struct CompanyTaxFacts {
  std::optional<std::string> state;
  std::optional<std::string> gstin;
};
Result<CompanyTaxFacts> company_tax_facts(AppState& state, std::string_view company_id) {
  return with_master(state, [&](const db::Connection& master) -> Result<CompanyTaxFacts> {
    return CompanyTaxFacts{load_company_state(master, company_id), load_company_gstin(master, company_id)};
  });
}

Result<TallyExportValidation> validate_tally_export(AppState& state, const db::Connection& conn,
                                                   std::string_view company_id, const std::string& from_date,
                                                   const std::string& to_date) {
  const CompanyTaxFacts facts = TRY(company_tax_facts(state, company_id));
  return validate_tally_export_data(conn, from_date, to_date, facts.state, facts.gstin);
}

Result<TallyExportCounts> export_preview_counts(const db::Connection& conn, std::string_view,
                                                const std::string& from_date, const std::string& to_date) {
  return tally_export_preview_counts(conn, from_date, to_date);
}

// The reply's text goes out in pieces of about this size.
constexpr size_t kReplySlice = 64 * 1024;

// Writes the reply of generate_tally_export as the TallyExportResult record
// would be written, but straight from the two bodies: each document is its
// envelope's head, one or both bodies and the tail, escaped slice by slice,
// so no document is ever held whole.
Status write_export_reply(ByteSink& sink, const TallyExportPieces& pieces) {
  std::string chunk;
  auto flush = [&]() -> Status {
    if (!sink.write(chunk)) return std::unexpected(AppError::db("the reply could not be sent"));
    chunk.clear();
    return {};
  };
  auto text = [&](std::string_view raw) -> Status {
    std::string escaped;
    for (size_t at = 0; at < raw.size(); at += kReplySlice) {
      escaped.clear();
      JsonWriter::write_escaped(escaped, raw.substr(at, kReplySlice));  // JSON escapes byte by byte
      chunk.append(escaped, 1, escaped.size() - 2);                     // without its quotes
      if (chunk.size() >= kReplySlice) TRY_OK(flush());
    }
    return {};
  };
  auto document = [&](std::string_view key, std::string_view report, bool masters, bool vouchers) -> Status {
    chunk += key;
    TRY_OK(text(tally_envelope_head(pieces.company_name, report)));
    if (masters) TRY_OK(text(pieces.masters));
    if (vouchers) TRY_OK(text(pieces.vouchers));
    TRY_OK(text(kTallyEnvelopeTail));
    chunk += '"';
    return {};
  };
  TRY_OK(document("{\"xml\":\"", "All Masters", true, true));
  TRY_OK(document(",\"masters_xml\":\"", "All Masters", true, false));
  TRY_OK(document(",\"transactions_xml\":\"", "Vouchers", false, true));
  chunk += ",\"summary\":";
  chunk += codec::encode_json(pieces.summary);
  chunk += '}';
  return flush();
}

// The export's reply is written from its two bodies, never held whole.
Result<Reply> generate_tally_export(AppState& state, const db::Connection& conn, std::string_view company_id,
                                    const std::string& from_date, const std::string& to_date,
                                    const ExportOptions& options) {
  TallyExportPieces pieces = TRY(export_company_to_tally(state, conn, company_id, from_date, to_date, options));
  return Reply::streamed([held = std::move(pieces)](ByteSink& sink) { return write_export_reply(sink, held); });
}

}  // namespace

Result<TallyExportPieces> export_company_to_tally(AppState& state, const db::Connection& conn,
                                                  std::string_view company_id, const std::string& from_date,
                                                  const std::string& to_date, const ExportOptions& options) {
  const auto name = TRY(with_master(state, [&](const db::Connection& master) {
    return master.query_opt("SELECT name FROM companies WHERE id = ?1", {company_id},
                            [](const db::Row& r) { return r.text(0); });
  }));
  if (!name) return std::unexpected(AppError::not_found("Company not found"));
  const CompanyTaxFacts facts = TRY(company_tax_facts(state, company_id));
  return generate_tally_export_xml(conn, {std::string(company_id), *name, facts.state, facts.gstin}, from_date,
                                   to_date, options);
}

void register_tally_export(Registry& registry) {
  bind_company_command(registry, "generate_tally_export", &generate_tally_export,
                       {.grant = Grant{Module::TallyExport, Action::Export}});
  bind_company_command(registry, "validate_tally_export", &validate_tally_export,
                       {.grant = Grant{Module::TallyExport, Action::View}});
  bind_company_command(registry, "export_preview_counts", &export_preview_counts,
                       {.grant = Grant{Module::TallyExport, Action::View}});
}

}  // namespace korva
