// The records of e-Invoice, e-Way Bill and compliance as they cross the
// bridge: the company's compliance settings (one record both in and out),
// an eligibility decision, a queued compliance job, an e-Way Bill, and the
// input records of the transport details and the gateway configuration.
//
// Decoding checks shape and JSON types only: statuses, modes, purposes,
// environments, pincodes, URLs and dates are plain texts here, and every
// integer takes any signed 64-bit value. What each value may be is checked
// by the command that takes the record. Every key is always written, null
// where an optional value is absent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/money.h"

namespace korva {

// ---- closed sets ----
//
// The records keep these as texts, as the wire and the tables carry them
// (the tables do not hold their columns to the sets), and the commands
// parse them once (codec::enum_from_name), exactly and case-sensitively;
// only a result this system makes itself holds its enum.

enum class EinvoiceApplicability { Applicable, NotApplicable, ReviewRequired };
KORVA_ENUM_NAMES(EinvoiceApplicability, {EinvoiceApplicability::Applicable, "APPLICABLE"},
                 {EinvoiceApplicability::NotApplicable, "NOT_APPLICABLE"},
                 {EinvoiceApplicability::ReviewRequired, "REVIEW_REQUIRED"})

// "DISABLED" is an e-Way Bill mode only.
enum class EinvoiceMode { Manual, Ask, Automatic };
KORVA_ENUM_NAMES(EinvoiceMode, {EinvoiceMode::Manual, "MANUAL"}, {EinvoiceMode::Ask, "ASK"},
                 {EinvoiceMode::Automatic, "AUTOMATIC"})

enum class EwaybillMode { Manual, Ask, Automatic, Disabled };
KORVA_ENUM_NAMES(EwaybillMode, {EwaybillMode::Manual, "MANUAL"}, {EwaybillMode::Ask, "ASK"},
                 {EwaybillMode::Automatic, "AUTOMATIC"}, {EwaybillMode::Disabled, "DISABLED"})

enum class IntegrationPurpose { Einvoice, Ewaybill };
KORVA_ENUM_NAMES(IntegrationPurpose, {IntegrationPurpose::Einvoice, "EINVOICE"},
                 {IntegrationPurpose::Ewaybill, "EWAYBILL"})

enum class IntegrationEnvironment { Mock, Sandbox, Production };
KORVA_ENUM_NAMES(IntegrationEnvironment, {IntegrationEnvironment::Mock, "MOCK"},
                 {IntegrationEnvironment::Sandbox, "SANDBOX"}, {IntegrationEnvironment::Production, "PRODUCTION"})

// A document made in the sandbox is a test document.
inline bool is_sandbox(std::string_view environment) {
  return codec::enum_from_name<IntegrationEnvironment>(environment) == IntegrationEnvironment::Sandbox;
}

enum class CredentialSource { Gateway, Direct };
KORVA_ENUM_NAMES(CredentialSource, {CredentialSource::Gateway, "GATEWAY"}, {CredentialSource::Direct, "DIRECT"})

enum class GstinAuthorizationStatus { NotConfigured, AuthorizationRequired, SandboxReady, Active, Error };
KORVA_ENUM_NAMES(GstinAuthorizationStatus, {GstinAuthorizationStatus::NotConfigured, "NOT_CONFIGURED"},
                 {GstinAuthorizationStatus::AuthorizationRequired, "AUTHORIZATION_REQUIRED"},
                 {GstinAuthorizationStatus::SandboxReady, "SANDBOX_READY"},
                 {GstinAuthorizationStatus::Active, "ACTIVE"}, {GstinAuthorizationStatus::Error, "ERROR"})

// The verdict of an eligibility evaluation.
enum class EligibilityDecision { Eligible, NotEligible, ReviewRequired };
KORVA_ENUM_NAMES(EligibilityDecision, {EligibilityDecision::Eligible, "ELIGIBLE"},
                 {EligibilityDecision::NotEligible, "NOT_ELIGIBLE"},
                 {EligibilityDecision::ReviewRequired, "REVIEW_REQUIRED"})

// A queued job's status: QUEUED when made, AWAITING_INPUT while an e-Way
// Bill waits for its transport details, then what its attempt came to
// (UNKNOWN when the provider's answer was lost).
enum class ComplianceJobStatus { Queued, AwaitingInput, Generated, Failed, Unknown };
KORVA_ENUM_NAMES(ComplianceJobStatus, {ComplianceJobStatus::Queued, "QUEUED"},
                 {ComplianceJobStatus::AwaitingInput, "AWAITING_INPUT"},
                 {ComplianceJobStatus::Generated, "GENERATED"}, {ComplianceJobStatus::Failed, "FAILED"},
                 {ComplianceJobStatus::Unknown, "UNKNOWN"})

// An e-Invoice's or e-Way Bill's status as this system writes it; a status
// refresh stores whatever the portal answers, so a stored record may hold
// another text.
enum class ComplianceRecordStatus { Generated, Cancelled };
KORVA_ENUM_NAMES(ComplianceRecordStatus, {ComplianceRecordStatus::Generated, "GENERATED"},
                 {ComplianceRecordStatus::Cancelled, "CANCELLED"})

// ---- input records ----

// A company's e-Invoice and e-Way Bill settings; no field has a default, so
// the boolean must be sent too.
struct CompanyComplianceSettings {
  std::string company_id;
  std::string einvoice_status;
  std::optional<std::string> einvoice_effective_from;
  bool einvoice_exempt = false;
  std::optional<std::string> einvoice_exemption_reason;
  std::string einvoice_mode;
  std::string ewaybill_mode;
  std::optional<Money> ewaybill_threshold_paise;
  std::optional<std::string> ewaybill_effective_from;
};
KORVA_RECORD(CompanyComplianceSettings, FIELD(company_id), FIELD(einvoice_status),
             FIELD_OPTIONAL(einvoice_effective_from), FIELD(einvoice_exempt), FIELD_OPTIONAL(einvoice_exemption_reason),
             FIELD(einvoice_mode), FIELD(ewaybill_mode), FIELD_OPTIONAL(ewaybill_threshold_paise),
             FIELD_OPTIONAL(ewaybill_effective_from))

// What a company that never saved its settings works with: e-Invoicing
// needs review and nothing is generated on its own.
CompanyComplianceSettings default_compliance_settings(std::string company_id);

// The transport details of an e-Way Bill; every field may be left out.
struct TransportDetailsInput {
  std::optional<std::string> supply_type;
  std::optional<std::string> sub_supply_type;
  std::optional<std::string> document_type;
  std::optional<std::string> dispatch_from;
  std::optional<std::string> ship_to;
  std::optional<std::string> from_pincode;
  std::optional<std::string> to_pincode;
  std::optional<std::string> transporter_id;
  std::optional<std::string> transporter_name;
  std::optional<std::string> vehicle_number;
  std::optional<std::string> transport_mode;
  std::optional<std::string> transport_document_number;
  std::optional<std::string> transport_document_date;
  std::optional<int64_t> distance_km;
};
KORVA_RECORD(TransportDetailsInput, FIELD_DEFAULT_NONE(supply_type), FIELD_DEFAULT_NONE(sub_supply_type),
             FIELD_DEFAULT_NONE(document_type), FIELD_DEFAULT_NONE(dispatch_from), FIELD_DEFAULT_NONE(ship_to),
             FIELD_DEFAULT_NONE(from_pincode), FIELD_DEFAULT_NONE(to_pincode), FIELD_DEFAULT_NONE(transporter_id),
             FIELD_DEFAULT_NONE(transporter_name), FIELD_DEFAULT_NONE(vehicle_number),
             FIELD_DEFAULT_NONE(transport_mode), FIELD_DEFAULT_NONE(transport_document_number),
             FIELD_DEFAULT_NONE(transport_document_date), FIELD_DEFAULT_NONE(distance_km))

// One purpose's gateway configuration as sent; a credential source left
// out is "GATEWAY", but a null one is refused (it is not optional).
struct SetIntegrationConfigInput {
  std::string purpose;
  std::string environment;
  std::optional<std::string> provider;
  std::optional<std::string> gateway_base_url;
  std::optional<std::string> client_id;
  std::string credential_source = "GATEWAY";
};
KORVA_RECORD(SetIntegrationConfigInput, FIELD(purpose), FIELD(environment), FIELD_DEFAULT_NONE(provider),
             FIELD_DEFAULT_NONE(gateway_base_url), FIELD_DEFAULT_NONE(client_id), FIELD_DEFAULT(credential_source))

// ---- result records ----

// One eligibility evaluation: its verdict, the codes of the rules that
// decided it and the texts the user reads.
struct ComplianceDecision {
  EligibilityDecision decision = EligibilityDecision::Eligible;
  std::vector<std::string> reasons;
  std::vector<std::string> details;
};
KORVA_RECORD(ComplianceDecision, FIELD(decision), FIELD(reasons), FIELD(details))

// One queued e-Invoice or e-Way Bill, read from its row by column name. Its
// type and status stay the stored texts (the table does not hold them to
// their sets); the commands decode them where they decide.
struct ComplianceJob {
  std::string id;
  std::string company_id;
  std::string source_voucher_id;
  std::string compliance_type;
  std::string status;
  int64_t attempt_count = 0;
  std::optional<std::string> last_error_code;
  std::optional<std::string> last_error_message;
  std::optional<std::string> last_attempt_at;
  std::optional<std::string> result_record_id;
  std::string created_at;
  std::string updated_at;
};
KORVA_RECORD(ComplianceJob, FIELD(id), FIELD(company_id), FIELD(source_voucher_id), FIELD(compliance_type),
             FIELD(status), FIELD(attempt_count), FIELD_OPTIONAL(last_error_code), FIELD_OPTIONAL(last_error_message),
             FIELD_OPTIONAL(last_attempt_at), FIELD_OPTIONAL(result_record_id), FIELD(created_at), FIELD(updated_at))

// One e-Way Bill as stored.
struct EwayBillRecord {
  std::string id;
  std::string source_voucher_id;
  std::string provider;
  std::string environment;
  std::string eway_bill_number;
  std::optional<std::string> vehicle_number;
  std::string generated_at;
  std::optional<std::string> valid_until;
  std::string status;
  bool is_test = false;
  std::optional<std::string> source_irn;
  std::optional<std::string> cancel_reason;
  std::optional<std::string> cancelled_at;
};
KORVA_RECORD(EwayBillRecord, FIELD(id), FIELD(source_voucher_id), FIELD(provider), FIELD(environment),
             FIELD(eway_bill_number), FIELD_OPTIONAL(vehicle_number), FIELD(generated_at), FIELD_OPTIONAL(valid_until),
             FIELD(status), FIELD(is_test), FIELD_OPTIONAL(source_irn), FIELD_OPTIONAL(cancel_reason),
             FIELD_OPTIONAL(cancelled_at))

}  // namespace korva
