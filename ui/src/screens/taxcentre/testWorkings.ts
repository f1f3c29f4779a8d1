// A prepared working for the tax centre's tests, changed where a test needs.
import type { TaxFilingWork } from '../../api/records';

export function work(id: string, form: string, extra: Partial<TaxFilingWork> = {}): TaxFilingWork {
  return {
    id,
    company_id: 'c1',
    tax_type: form.startsWith('GSTR') ? 'GST' : form,
    return_form: form,
    financial_year: '2025-26',
    assessment_year: null,
    period: null,
    form_version: 'WORKING-1',
    status: 'PREPARED',
    source_from: '2025-04-01',
    source_to: '2026-03-31',
    source_voucher_count: 3,
    source_data_changed: false,
    summary_json: '{"b":1,"a":[2]}',
    prepared_at: '2026-04-10T05:00:00Z',
    reviewed_by: null,
    reviewed_at: null,
    review_note: null,
    filed_at: null,
    acknowledgement_reference: null,
    provider_id: null,
    last_error_category: null,
    statement_kind: 'ORIGINAL',
    original_filing_id: null,
    validation_issues: [],
    ...extra,
  };
}
