#include "commands/tally/tally_export.h"
#include "commands/tally/register.h"

#include "auth/company_gate.h"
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

// generate_tally_export keeps its own wrapper: its grant is asked before the
// company's name is read and its file opened (the company gate would open the
// file first), and its reply is written from the export's two bodies.
void bind_generate_tally_export(Registry& registry) {
  const CommandSpec& spec = detail::spec_for("generate_tally_export");
  check_binding(spec, StateKind::App, detail::param_kinds<std::string, std::string, std::string, ExportOptions>());
  registry.set_handler(spec.name, [&spec](const ManagedState& ms, const Payload& payload) {
    if (!ms.app) return Reply::failure(missing_state_text(spec.name));
    std::string company_id, from_date, to_date, err;
    ExportOptions options;
    if (!(read_arg(company_id, spec.name, spec.args[0].key, payload, err) &&
          read_arg(from_date, spec.name, spec.args[1].key, payload, err) &&
          read_arg(to_date, spec.name, spec.args[2].key, payload, err) &&
          read_arg(options, spec.name, spec.args[3].key, payload, err)))
      return Reply::failure(err);
    return run_guarded([&] {
      auto pieces = export_company_to_tally(*ms.app, company_id, from_date, to_date, options);
      if (!pieces) return Reply::failure(pieces.error().message());
      return Reply::streamed([held = std::move(*pieces)](ByteSink& sink) { return write_export_reply(sink, held); });
    });
  });
}

}  // namespace

Result<TallyExportPieces> export_company_to_tally(AppState& state, const std::string& company_id,
                                                  const std::string& from_date, const std::string& to_date,
                                                  const ExportOptions& options) {
  TRY_OK(require_company_permission(state, company_id, Grant{Module::TallyExport, Action::Export}));
  // The master lock is let go before the company's file is opened, which
  // takes it again.
  const auto name = TRY(with_master(state, [&](const db::Connection& master) {
    return master.query_opt("SELECT name FROM companies WHERE id = ?1", {company_id},
                            [](const db::Row& r) { return r.text(0); });
  }));
  if (!name) return std::unexpected(AppError::not_found("Company not found"));
  const CompanyTaxFacts facts = TRY(company_tax_facts(state, company_id));
  const auto conn = TRY(open_company_db(state, company_id));
  return generate_tally_export_xml(conn, {company_id, *name, facts.state, facts.gstin}, from_date, to_date, options);
}

void register_tally_export(Registry& registry) {
  bind_generate_tally_export(registry);
  bind_company_command(registry, "validate_tally_export", &validate_tally_export,
                       {.grant = Grant{Module::TallyExport, Action::View}});
  bind_company_command(registry, "export_preview_counts", &export_preview_counts,
                       {.grant = Grant{Module::TallyExport, Action::View}});
}

}  // namespace korva
