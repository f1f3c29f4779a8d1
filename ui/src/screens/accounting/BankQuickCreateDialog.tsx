// Adds a bank account in one step: a ledger under "Bank Accounts" with its
// opening balance as a debit, then the bank's details on that ledger.
import { useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { Ledger } from '../../api/records';
import { isValidAmount, paise, type Paise } from '../../shell/format';
import { ErrorLine, Field, FormActions, MoneyInput } from '../../shell/forms';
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
  const [accountNumber, setAccountNumber] = useState('');
  const [confirmAccountNumber, setConfirmAccountNumber] = useState('');
  const [ifsc, setIfsc] = useState('');
  const [branch, setBranch] = useState('');
  const [opening, setOpening] = useState<{ text: string; paise: Paise | null }>({ text: '0', paise: paise(0) });
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  if (!open) return null;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const problem = checkBankForm({ bankName, accountNumber, confirmAccountNumber, ifsc, opening: opening.text });
    setError(problem);
    if (problem || opening.paise === null) return;
    const openingPaise = opening.paise;
    setBusy(true);
    try {
      const groups = await commandApi.listAccountGroups(companyId);
      const group = groups.find((g) => g.name === 'Bank Accounts');
      if (!group) throw 'Bank Accounts group is unavailable';
      const ledger = await commandApi.createLedger(companyId, {
        name: bankName.trim(),
        group_id: group.id,
        party_type: 'NONE',
        opening_balance_paise: openingPaise,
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
    <Field label={label}>
      <input value={value} onChange={(e) => set(e.target.value)} {...extra} />
    </Field>
  );

  return (
    <Modal label="Quick Add Bank" onClose={onClose}>
      <form onSubmit={(e) => void submit(e)}>
        <h2>Add Bank Account</h2>
        {field('Bank Name', bankName, setBankName, { autoFocus: true, required: true })}
        {field('Account Number', accountNumber, setAccountNumber)}
        {field('Confirm Account Number', confirmAccountNumber, setConfirmAccountNumber)}
        {field('IFSC', ifsc, (v) => setIfsc(v.toUpperCase()))}
        {field('Branch', branch, setBranch)}
        <Field label="Opening Balance (₹)">
          <MoneyInput value={opening.text} onChange={(text, amount) => setOpening({ text, paise: amount })} />
        </Field>
        <ErrorLine error={error} />
        <FormActions submit="Create Bank" busy={busy} busyLabel="Creating..." onCancel={onClose} cancelFirst />
      </form>
    </Modal>
  );
}
