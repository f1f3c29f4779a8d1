// What was set up, with the chance to add the first bank account and make it
// the bank that invoices name.
import { useEffect, useRef, useState } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import type { Company, Ledger } from '../../../api/records';
import { formatDate, formatDateRange } from '../../../shell/format';
import { BankQuickCreateDialog } from '../../accounting/BankQuickCreateDialog';
import { financialYearRange, type CompanyForm } from './companyForm';
import type { CreatedOwner } from './OwnerStep';
import { ErrorLine } from '../../../shell/forms';

export interface ReviewStepProps {
  owner: CreatedOwner | null;
  company: Company;
  form: CompanyForm;
  onBack: () => void;
  onDone: () => void;
}

export function ReviewStep({ owner, company, form, onBack, onDone }: ReviewStepProps) {
  const [bankOpen, setBankOpen] = useState(false);
  const [bank, setBank] = useState<Ledger | null>(null);
  const [useAsDefault, setUseAsDefault] = useState(true);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const year = financialYearRange(form.fyStartMonth, form.fyStartYear);
  // The bank added, the next step is the last: the focus waits on it.
  const completeButton = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (bank) completeButton.current?.focus();
  }, [bank]);

  const complete = async () => {
    setError(null);
    if (bank && useAsDefault) {
      setBusy(true);
      try {
        await commandApi.setDefaultBankLedger(company.id, bank.id);
      } catch (e) {
        setError(String(e));
        setBusy(false);
        return;
      }
      setBusy(false);
    }
    onDone();
  };

  return (
    <div>
      <h1>Review</h1>
      <dl className="review-list">
        {owner && (
          <>
            <dt>Owner</dt>
            <dd>
              {owner.name} · {owner.email} · {owner.mobile}
            </dd>
          </>
        )}
        <dt>Company</dt>
        <dd>{company.name}</dd>
        <dt>GSTIN</dt>
        <dd>{company.gstin ?? '—'}</dd>
        <dt>State</dt>
        <dd>{company.state ?? '—'}</dd>
        <dt>Financial Year</dt>
        <dd>{formatDateRange(year.start, year.end)}</dd>
        <dt>Books Beginning From</dt>
        <dd>{formatDate(company.books_beginning_date)}</dd>
        {bank && (
          <>
            <dt>Bank</dt>
            <dd>{bank.name}</dd>
          </>
        )}
      </dl>
      {bank ? (
        <label className="field checkbox">
          <input type="checkbox" checked={useAsDefault} onChange={(e) => setUseAsDefault(e.target.checked)} />
          <span>Use as Default Invoice Bank</span>
        </label>
      ) : (
        <button type="button" className="link-button" onClick={() => setBankOpen(true)}>
          + Add Bank
        </button>
      )}
      <ErrorLine error={error} />
      <div className="actions">
        <button type="button" onClick={onBack} disabled={busy}>
          Back
        </button>
        <button ref={completeButton} type="button" className="primary" onClick={() => void complete()} disabled={busy}>
          Complete Setup
        </button>
      </div>
      <BankQuickCreateDialog
        open={bankOpen}
        companyId={company.id}
        onClose={() => setBankOpen(false)}
        onCreated={(ledger) => {
          setBank(ledger);
          setBankOpen(false);
        }}
      />
    </div>
  );
}
