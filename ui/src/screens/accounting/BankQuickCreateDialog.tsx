// Adds a bank account in one step: a ledger under "Bank Accounts" with its
// opening balance as a debit, then the bank's details on that ledger.
import { useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { Ledger } from '../../api/records';
import { isValidAmount, parseAmountPaise, type Paise } from '../../shell/format';
import { Modal } from '../../shell/Modal';

export interface BankQuickCreateDialogProps {
  open: boolean;
  companyId: string;
  onClose: () => void;
  onCreated: (ledger: Ledger) => void;
}

const IFSC = /^[A-Z]{4}0[A-Z0-9]{6}$/;
const blankToNull = (text: string) => (text.trim() === '' ? null : text.trim());

// The first problem of the form, or null.
export function checkBankForm(form: { bankName: string; accountNumber: string; confirmAccountNumber: string; ifsc: string; opening: string }): string | null {
  if (form.bankName.trim() === '') return 'Bank Name is required';
  if (form.accountNumber.trim() !== form.confirmAccountNumber.trim()) return 'Account numbers do not match';
  if (form.ifsc.trim() !== '' && !IFSC.test(form.ifsc.trim())) return 'IFSC must use the format ABCD0123456';
  if (!isValidAmount(form.opening)) return 'Opening balance must be a valid amount';
  return null;
}

export function BankQuickCreateDialog({ open, companyId, onClose, onCreated }: BankQuickCreateDialogProps) {
  const [bankName, setBankName] = useState('');
  const [holder, setHolder] = useState('');
  const [accountNumber, setAccountNumber] = useState('');
  const [confirmAccountNumber, setConfirmAccountNumber] = useState('');
  const [ifsc, setIfsc] = useState('');
  const [branch, setBranch] = useState('');
  const [opening, setOpening] = useState('0');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  if (!open) return null;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const problem = checkBankForm({ bankName, accountNumber, confirmAccountNumber, ifsc, opening });
    setError(problem);
    if (problem) return;
    setBusy(true);
    try {
      const groups = await commandApi.listAccountGroups(companyId);
      const group = groups.find((g) => g.name === 'Bank Accounts');
      if (!group) throw 'Bank Accounts group is unavailable';
      const ledger = await commandApi.createLedger(companyId, {
        name: bankName.trim(),
        group_id: group.id,
        party_type: 'NONE',
        opening_balance_paise: parseAmountPaise(opening) as Paise,
        opening_balance_type: 'DEBIT',
        gst_registered: false,
      });
      await commandApi.updateBankMeta(companyId, {
        ledger_id: ledger.id,
        bank_account_number: blankToNull(accountNumber),
        bank_ifsc: blankToNull(ifsc),
        bank_name: blankToNull(bankName),
        bank_branch: blankToNull(branch),
      });
      onCreated(ledger);
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  const field = (label: string, value: string, set: (v: string) => void, extra: Record<string, unknown> = {}) => (
    <label className="field">
      <span>{label}</span>
      <input value={value} onChange={(e) => set(e.target.value)} {...extra} />
    </label>
  );

  return (
    <Modal label="Quick Add Bank" onClose={onClose}>
      <form onSubmit={(e) => void submit(e)}>
        <h2>Add Bank Account</h2>
        {field('Bank Name', bankName, setBankName, { autoFocus: true, required: true })}
        {field('Account Holder Name', holder, setHolder)}
        <p className="muted small">Account holder is not stored separately by the current bank ledger schema.</p>
        {field('Account Number', accountNumber, setAccountNumber)}
        {field('Confirm Account Number', confirmAccountNumber, setConfirmAccountNumber)}
        {field('IFSC', ifsc, (v) => setIfsc(v.toUpperCase()))}
        {field('Branch', branch, setBranch)}
        {field('Opening Balance (₹)', opening, setOpening, { inputMode: 'decimal' })}
        {error && (
          <p className="error" role="alert">
            {error}
          </p>
        )}
        <div className="actions">
          <button type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="primary" disabled={busy}>
            {busy ? 'Creating...' : 'Create Bank'}
          </button>
        </div>
      </form>
    </Modal>
  );
}
